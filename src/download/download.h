// Bringing one pinned archive into the downloads folder, whole and proven: range resumption,
// mirrors, retries with growing pauses, and acceptance only when size and SHA-256 match the pin.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "manifest/entry.h"
#include "util/cancel.h"
#include "util/result.h"

namespace palmshore {

// Called with the bytes in the partial file, whether the total is known, and the total.
using DownloadProgress = std::function<void(std::uint64_t bytes, bool total_known, std::uint64_t total)>;

// Checks a file on disk against the entry's size (when pinned) and SHA-256.
[[nodiscard]] Status verify_file(const Entry& entry, const std::filesystem::path& file, const CancelFlag& cancel);

// The check every caller makes before download_verified, so that a good archive is never fetched
// twice: an archive already at `archive` (a plain file, not a folder or a link) that verifies is
// kept (true); one that does not verify is deleted (false). Anything else at that place is left
// alone (false). The only error is "Cancelled.".
[[nodiscard]] Result<bool> keep_verified_archive(const Entry& entry, const std::filesystem::path& archive,
                                                 const CancelFlag& cancel);

// Brings the entry's archive into home/toolchain/_downloads (created when missing): an archive
// already there that verifies is used as it is, a bad one is deleted and downloaded again.
// Gives the archive's path.
[[nodiscard]] Result<std::filesystem::path> bring_archive(const Home& home, const Entry& entry, const CancelFlag& cancel,
                                                          const DownloadProgress& progress);

// On success `archive` exists and is verified. The caller creates its folder first.
[[nodiscard]] Status download_verified(const Entry& entry, const std::filesystem::path& archive,
                                       const CancelFlag& cancel, const DownloadProgress& progress);

}  // namespace palmshore
