// Windows side of platform/start_blocker.h.
#include "platform/start_blocker.h"

namespace palmshore::platform {

StartBlocker start_blocker(const std::error_code& start_error) {
    if (start_error.category() != std::system_category()) return StartBlocker::none;
    // By number: MinGW-w64's headers name none of the three.
    switch (start_error.value()) {
        // ERROR_SYSTEM_INTEGRITY_POLICY_VIOLATION: Smart App Control, or a Code Integrity
        // (App Control for Business) policy, refused the unsigned program.
        case 4551: return StartBlocker::application_control;
        case 225:  // ERROR_VIRUS_INFECTED
        case 226:  // ERROR_VIRUS_DELETED
            return StartBlocker::antivirus;
        default: return StartBlocker::none;
    }
}

}  // namespace palmshore::platform
