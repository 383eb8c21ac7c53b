/*
 * Wraps the aside-copy helpers so that each folder put back and each leftover removed shows up as
 * a line in the progress record.
 */
#include "pipeline/replaced_folder.h"

#include <fmt/format.h>

#include "util/path_text.h"
#include "util/replace_leftovers.h"

namespace palmshore {

Result<bool> restore_replaced_folder(ProgressReporter& progress, const std::filesystem::path& folder) {
    auto restored = restore_aside_copy(folder);
    if (!restored) return fail(restored.error());
    // An empty optional means nothing was moved back, so nothing is logged and the caller sees
    // false.
    if (!*restored) return false;
    progress.push_log_line(fmt::format("Restored {} from {}", path_text(folder), path_text(**restored)));
    return true;
}

void remove_replaced_folder_leftovers(ProgressReporter& progress, const std::filesystem::path& folder) {
    for (const auto& removed : remove_replace_leftovers(folder))
        progress.push_log_line(fmt::format("Removed {}", path_text(removed)));
}

}  // namespace palmshore
