// The launcher's own artwork, drawn by tools/artwork/artwork_generator and compiled in as straight
// (not premultiplied) RGBA pixels, row by row from the top.
#pragma once

#include <span>

namespace palmshore::artwork {

inline constexpr int icon_size = 64;    // the window icon, 16,384 bytes
inline constexpr int logo_width = 428;  // the side panel's logo, 272,208 bytes
inline constexpr int logo_height = 159;

std::span<const unsigned char> icon_pixels();
std::span<const unsigned char> logo_pixels();

}  // namespace palmshore::artwork
