// Windows side of platform/start_blocker.h.
#include "platform/start_blocker.h"

#include <windows.h>

namespace palmshore::platform {

StartBlocker start_blocker(const std::error_code& start_error) {
    if (start_error.category() != std::system_category()) return StartBlocker::none;
    switch (start_error.value()) {
        // ERROR_SYSTEM_INTEGRITY_POLICY_VIOLATION: Smart App Control, or a Code Integrity
        // (WDAC / App Control for Business) policy, refused the unsigned program.
        case 4551: return StartBlocker::application_control;
        case ERROR_VIRUS_INFECTED:
        case ERROR_VIRUS_DELETED: return StartBlocker::antivirus;
        default: return StartBlocker::none;
    }
}

}  // namespace palmshore::platform
