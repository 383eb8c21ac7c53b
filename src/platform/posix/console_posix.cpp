// POSIX side of platform/console.h: a terminal program already owns its console.
#include "platform/console.h"

#include <csignal>

namespace palmshore::platform {

void attach_parent_console() {}

void survive_closed_output() { std::signal(SIGPIPE, SIG_IGN); }

void write_text(std::FILE* stream, std::string_view utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    std::fflush(stream);
}

}  // namespace palmshore::platform
