// POSIX side of platform/process_start.h: libraries load from the system's paths only already.
#include "platform/process_start.h"

namespace palmshore::platform {

void secure_process_start() {}

}  // namespace palmshore::platform
