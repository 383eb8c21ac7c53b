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

// On success `archive` exists and is verified. The caller creates its folder first.
[[nodiscard]] Status download_verified(const Entry& entry, const std::filesystem::path& archive,
                                       const CancelFlag& cancel, const DownloadProgress& progress);

}  // namespace palmshore
