// POSIX side of platform/console.h: a terminal program already owns its console.
#include "platform/console.h"

#include <csignal>

namespace palmshore::platform {

void attach_parent_console() {}

void survive_closed_output() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace palmshore::platform
