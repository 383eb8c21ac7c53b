// Builds a file system table (12-byte entries, depth first, then the name table) from a list of
// "/"-separated paths. Children of a folder are sorted by name, folders and files mixed, as
// mastering tools do.
#pragma once

#include <cstdint>
#include <vector>

#include "image_plan.h"
#include "util/result.h"

namespace palmshore::image_builder {

// `offsets[i]` is where files[i] starts; stored shifted right by `shift` (2 on Wii).
[[nodiscard]] Result<std::vector<std::uint8_t>> build_fst(const std::vector<FileSpec>& files,
                                                          const std::vector<std::uint64_t>& offsets,
                                                          unsigned shift);

}  // namespace palmshore::image_builder
