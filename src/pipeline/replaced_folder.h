// Before a stage replaces a folder of the home (the disc folder, the game folder): putting back
// what a run that was killed between the two renames of the replacement took away, and clearing
// what earlier runs left beside the folder. Both run under the build lock, so never while another
// launcher is between those renames.
#pragma once

#include <filesystem>

#include "pipeline/build_progress.h"
#include "util/result.h"

namespace palmshore {

// When the folder is missing and an aside copy of it exists, moves the newest aside copy back and
// logs "Restored {folder} from {aside copy}". Gives true when it did. Error: the rename's message.
[[nodiscard]] Result<bool> restore_replaced_folder(ProgressReporter& progress, const std::filesystem::path& folder);

// Deletes the folder's aside copies and its staging sibling, logging "Removed {path}" for each;
// what cannot be deleted stays until the next run.
void remove_replaced_folder_leftovers(ProgressReporter& progress, const std::filesystem::path& folder);

}  // namespace palmshore
