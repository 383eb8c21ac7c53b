// Windows side of platform/process_start.h.
#include "platform/process_start.h"

#include <windows.h>

namespace palmshore::platform {

void secure_process_start() {
    // Windows 8 and later have it, and Windows 7 with its security update: the launcher needs 10.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

}  // namespace palmshore::platform
