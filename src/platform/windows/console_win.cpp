// Windows side of platform/console.h: the launcher is a window program, so a console command
// borrows the console of the shell that started it.
#include "platform/console.h"

#include <windows.h>

#include <cstdio>

namespace palmshore::platform {

void attach_parent_console() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    // Streams that were redirected to a file or pipe already work; only rebind the missing ones.
    if (GetStdHandle(STD_OUTPUT_HANDLE) == nullptr || _fileno(stdout) < 0) {
        FILE* stream = nullptr;
        freopen_s(&stream, "CONOUT$", "w", stdout);
    }
    if (GetStdHandle(STD_ERROR_HANDLE) == nullptr || _fileno(stderr) < 0) {
        FILE* stream = nullptr;
        freopen_s(&stream, "CONOUT$", "w", stderr);
    }
}

void survive_closed_output() {}

}  // namespace palmshore::platform
