// What replace_path leaves beside its target when it cannot finish, and putting that right.
//
// replace_path moves the target aside to "<name>.old-<seconds>" ("-<n>" added when two
// replacements fall in one second) and then the staged folder into place. A kill or a power cut
// between the two renames leaves no target at all, only the aside copy; an aside copy that could
// not be deleted stays beside the new target; and a run that stopped while filling its staging
// sibling "<name>.staging" leaves that. Each can be as large as the folder itself.
//
// Callers hold the build lock, so no other launcher is between the two renames of the same
// target while these run.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "util/result.h"

namespace palmshore {

// The aside copies of `target` that lie beside it, newest first (by their seconds, then their
// number). Names that only look similar ("game.old-x", "game.older") are not among them.
std::vector<std::filesystem::path> aside_copies(const std::filesystem::path& target);

// When nothing is at `target` and an aside copy exists, renames the newest aside copy back to
// `target` and gives the aside copy's path; otherwise gives nothing and changes nothing.
// Error: "Cannot move {aside copy} back to {target}: {reason}".
[[nodiscard]] Result<std::optional<std::filesystem::path>> restore_aside_copy(const std::filesystem::path& target);

// Deletes every aside copy of `target` and its staging sibling, and gives the paths that are now
// gone. A failure is skipped: what cannot be deleted now is tried again the next time.
std::vector<std::filesystem::path> remove_replace_leftovers(const std::filesystem::path& target);

}  // namespace palmshore
