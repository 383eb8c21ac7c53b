// What the desktop says about drawing the window: how large a point is, which installed font has
// a character the window's own fonts lack, and whether the user turned animations off.
//
// Kept apart from user_interface.h because the POSIX side talks to the X server and fontconfig,
// which only the window links; console commands never load them.
#pragma once

#include <filesystem>
#include <optional>

namespace palmshore::platform {

// The number of pixels one point takes on the monitor at the screen point (x, y), in pixels:
// 1 at 96 dpi, 2 at 192. Windows asks that monitor for its DPI (the launcher is per-monitor DPI
// aware, so Windows never stretches it); an X desktop says it once for every screen in its
// Xft.dpi resource. 1 when the desktop says nothing usable.
double desktop_scale(int x, int y);

// An installed font file and the face inside it (a .ttc holds several).
struct FontFace {
    std::filesystem::path file;
    int index = 0;
};

// A scalable system font that has a glyph for `character`, for the scripts the window's own fonts
// do not cover (Chinese, Japanese, Korean...). Linux asks fontconfig; Windows picks from the fonts
// that come with it in the Fonts folder by the character's script. Nothing when no font has it.
std::optional<FontFace> font_for_character(char32_t character);

// False when the user turned the system's animations off (Windows' "Animation effects", GNOME's
// enable-animations); true when they are on or the desktop does not say.
bool desktop_animations_enabled();

}  // namespace palmshore::platform
