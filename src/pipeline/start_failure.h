// The message of a build program that could not start.
#pragma once

#include <string>
#include <string_view>

#include "platform/start_blocker.h"

namespace palmshore {

// "Cannot start {program}: {reason}". When Windows says who refused the program, the message
// names that instead of the system's own text, which for Smart App Control speaks of "your
// organization" and for an antivirus gives no advice, and says what the user can do.
std::string cannot_start_message(std::string_view program, std::string_view reason, platform::StartBlocker blocker);

}  // namespace palmshore
