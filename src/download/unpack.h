// Turning a verified archive into its target folder through a staging sibling, stamped with a
// pin file, so the target is always either the old complete content or the new one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "manifest/entry.h"
#include "util/cancel.h"
#include "util/result.h"

namespace palmshore {

// True when target/.palmshore-pin holds `pin` (white space at both ends ignored).
bool is_up_to_date(const std::filesystem::path& target, std::string_view pin);

// Bounds on what one archive may unpack to. The pinned archives stay far below them (the largest
// unpacks to about 2 GB in some 60,000 entries); an archive that passes one is refused before
// anything past it is written, so that a bomb cannot fill the disk or the folder.
struct UnpackLimits {
    std::uint64_t max_total_bytes = std::uint64_t{16} << 30;  // the entries' contents together
    std::uint64_t max_entries = 500'000;                      // links and skipped entries count too
};

// Unpacks `archive` (ZIP, gzip-tar or bzip2-tar, told apart by their first bytes) into `target`.
// The archive is left in place. Beyond the limits: "Cannot unpack: the archive holds more than
// <n> entries" or "Cannot unpack: the archive's files add up to more than <n> bytes".
[[nodiscard]] Status unpack_pinned(const Entry& entry, const std::filesystem::path& archive,
                                   const std::filesystem::path& target, const CancelFlag& cancel,
                                   const UnpackLimits& limits = {});

}  // namespace palmshore
