/*
 * Builds the one-line text shown when a build program cannot start. It uses a fixed explanation
 * with advice when platform::StartBlocker names who refused the program, and the system's own
 * reason otherwise.
 */
#include "pipeline/start_failure.h"

#include <fmt/format.h>

namespace palmshore {

std::string cannot_start_message(std::string_view program, std::string_view reason, platform::StartBlocker blocker) {
    switch (blocker) {
        case platform::StartBlocker::application_control:
            return fmt::format(
                "Cannot start {}: Windows blocked it. Smart App Control, or this PC's application control policy, "
                "lets no unsigned program without a reputation run, so the game cannot be built while it is on.",
                program);
        case platform::StartBlocker::antivirus:
            return fmt::format(
                "Cannot start {}: the antivirus blocked it as a threat. Restore the file from the antivirus's "
                "quarantine and add the launcher's data folder to its exclusions, then retry.",
                program);
        // Breaking here rather than returning leaves a single fallback below, which also covers
        // any value the switch does not list.
        case platform::StartBlocker::none: break;
    }
    // Example: program "cmake" and reason "Access is denied." give "Cannot start cmake: Access is
    // denied."
    return fmt::format("Cannot start {}: {}", program, reason);
}

}  // namespace palmshore
