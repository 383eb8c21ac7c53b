#include "pipeline/start_failure.h"

#include "texts/message.h"

namespace palmshore {

std::string cannot_start_message(std::string_view program, std::string_view reason, platform::StartBlocker blocker) {
    switch (blocker) {
        case platform::StartBlocker::application_control:
            return english(Message("failure.blocked_by_policy", {{"program", program}}));
        case platform::StartBlocker::antivirus:
            return english(Message("failure.blocked_by_antivirus", {{"program", program}}));
        case platform::StartBlocker::none: break;
    }
    return english(Message("failure.cannot_start", {{"program", program}, {"reason", reason}}));
}

}  // namespace palmshore
