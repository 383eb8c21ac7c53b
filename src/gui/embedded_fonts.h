// Fonts compiled into the launcher, the fallback of every text family: DejaVu Sans, DejaVu Sans
// Bold and DejaVu Sans Mono from Debian's fonts-dejavu-core. They cover every window text in both
// languages (ñ, á, ¡, ¿, the dashes, the ellipsis, the middle dot and the arrows), and accented
// letters, Greek and Cyrillic in the paths the window shows.
#pragma once

#include <span>

namespace palmshore::embedded_fonts {

std::span<const unsigned char> sans();
std::span<const unsigned char> sans_bold();
std::span<const unsigned char> sans_mono();

}  // namespace palmshore::embedded_fonts
