// POSIX side of platform/console.h: a terminal program already owns its console.
#include "platform/console.h"

namespace palmshore::platform {

void attach_parent_console() {}

}  // namespace palmshore::platform
