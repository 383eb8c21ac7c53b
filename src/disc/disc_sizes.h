// Sizes of pressed discs. Containers that drop unused blocks (CISO, WBFS) do not store the
// original size; the disc is taken to end at the last stored block, rounded up to the next
// standard size so that the ISO view has the length of a real disc.
#pragma once

#include <algorithm>
#include <cstdint>

namespace palmshore::disc {

inline constexpr std::uint64_t gamecube_disc_size = 1'459'978'240;
inline constexpr std::uint64_t wii_single_layer_size = 4'699'979'776;
inline constexpr std::uint64_t wii_dual_layer_size = 8'511'160'320;
// 2 x 143,432 clusters: the most that a WBFS block table can address.
inline constexpr std::uint64_t largest_wii_image_size = 9'400'336'384;
inline constexpr std::uint64_t wii_cluster_size = 0x8000;

inline std::uint64_t standard_disc_size(std::uint64_t used, bool wii) {
    if (!wii) return std::max(used, gamecube_disc_size);
    if (used <= wii_single_layer_size) return wii_single_layer_size;
    if (used <= wii_dual_layer_size) return wii_dual_layer_size;
    return used;
}

}  // namespace palmshore::disc
