// Writes a TGC file: a 0x8000-byte TGC header followed by a GameCube image whose FST file offsets
// are stored against a "virtual" file area (0x10000000) and whose embedded DOL/FST header fields
// are stale, as on demo discs. A reader that applies the TGC remapping gets back exactly the
// GameCube image write_gamecube_image() makes from the same spec.
#pragma once

#include <cstdint>
#include <filesystem>

#include "image_plan.h"
#include "util/result.h"

namespace palmshore::image_builder {

inline constexpr std::uint32_t tgc_header_size = 0x8000;
inline constexpr std::uint32_t tgc_virtual_file_area = 0x10000000;

struct TgcInfo {
    std::uint64_t disc_size = 0;  // size of the GameCube image inside
    std::uint64_t file_size = 0;
};

[[nodiscard]] Result<TgcInfo> write_tgc(const ImagePlan& spec, const std::filesystem::path& out);

}  // namespace palmshore::image_builder
