// Writes a GameCube disc image (GCM): the GameCube magic at 0x1C, no partitions, DOL/FST/file
// offsets as plain byte offsets. Streams through a 1 MiB buffer.
#pragma once

#include <cstdint>
#include <filesystem>

#include "image_plan.h"
#include "util/result.h"

namespace palmshore::image_builder {

inline constexpr std::uint64_t gamecube_disc_size = 0x57058000;

// Returns the image size.
[[nodiscard]] Result<std::uint64_t> write_gamecube_image(const ImagePlan& spec, const std::filesystem::path& out);

}  // namespace palmshore::image_builder
