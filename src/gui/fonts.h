// The window's fonts: the families of the look, loaded once into the GUI toolkit's font atlas.
//
// The Windows fonts folder gives Trebuchet MS (trebuc.ttf, trebucbd.ttf) when it has them; every
// family then falls back to the fonts compiled into the launcher, for the characters the system
// font lacks or for all of them when there is no system font. A system font file that cannot be
// read, or that the toolkit cannot use, is skipped without a message.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <utility>
#include <vector>

struct ImFont;
struct ImFontAtlas;

namespace palmshore {

struct FontSet {
    ImFont* body = nullptr;   // proportional, 15.5
    ImFont* small = nullptr;  // proportional, 12.5
    ImFont* mono = nullptr;   // monospace, 12.5
    std::vector<std::pair<float, ImFont*>> bold;  // the "bold" family at every size of the look
    bool system_body = false;  // trebuc.ttf was used
    bool system_bold = false;  // trebucbd.ttf was used

    // The bold family at `size`, or at the nearest size loaded.
    ImFont* bold_at(float size) const;
};

// True when `bytes` hold a TrueType or OpenType font whose tables lie inside it: the toolkit's
// rasteriser aborts on anything else.
bool looks_like_truetype(std::span<const unsigned char> bytes);

// Fills `atlas` (cleared first) and builds it. `fonts_folder`: where the system's fonts are, if
// anywhere.
FontSet load_fonts(ImFontAtlas& atlas, const std::optional<std::filesystem::path>& fonts_folder);

}  // namespace palmshore
