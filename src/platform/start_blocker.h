// Who refused to let a program start, when the system says so.
#pragma once

#include <system_error>

namespace palmshore::platform {

enum class StartBlocker {
    none,                 // an ordinary failure: the system's reason says it all
    application_control,  // Windows: Smart App Control or the PC's application control policy (4551)
    antivirus,            // Windows: the antivirus took the program for a threat (225, 226)
};

// What a failed start's error says about the blocker. Windows names the three cases with their
// own errors; POSIX has none of them.
StartBlocker start_blocker(const std::error_code& start_error);

}  // namespace palmshore::platform
