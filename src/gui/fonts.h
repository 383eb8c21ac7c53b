// The window's fonts: the families of the look, loaded once into the GUI toolkit's font atlas.
//
// The Windows fonts folder gives Trebuchet MS (trebuc.ttf, trebucbd.ttf) when it has them; every
// family then falls back to the fonts compiled into the launcher, for the characters the system
// font lacks or for all of them when there is no system font. A system font file that cannot be
// read, or that the toolkit cannot use, is skipped without a message.
//
// Texts from outside (paths, disc titles, messages) may hold characters of any script. Those the
// compiled-in fonts do not cover are noted while a frame is drawn (SystemGlyphs::note), looked up
// among the system's fonts between frames, and merged into every family when the atlas is built
// again; a character that no installed font has keeps the toolkit's box.
//
// Sizes are points. The atlas is rasterised at `scale` pixels per point, and the fonts' metrics are
// then given back in points, so that everything drawn with them is laid out in points while the
// glyphs keep the pixels of the display.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/desktop.h"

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

// The characters of shown texts that the compiled-in fonts lack, and where the system has them.
// UI thread only.
class SystemGlyphs {
public:
    // Notes the characters of `text` that no font of the atlas covers and that were not looked up
    // before.
    void note(std::string_view text);
    // Looks up a system font for every character noted since the last call. True when one was
    // found, so that the atlas must be built again to show it.
    bool look_up();

    const std::map<char32_t, platform::FontFace>& found() const { return found_; }
    const std::set<char32_t>& missing() const { return missing_; }

    // Beyond this many characters of other scripts the atlas stops growing; the rest keep boxes.
    static constexpr std::size_t most = 4096;

private:
    std::set<char32_t> wanted_;
    std::map<char32_t, platform::FontFace> found_;
    std::set<char32_t> missing_;
};

// True when `bytes` hold a TrueType or OpenType font whose tables lie inside it (face `index` of a
// collection, .ttc): the toolkit's rasteriser aborts on anything else.
bool looks_like_truetype(std::span<const unsigned char> bytes, int index = 0);

// Fills `atlas` (cleared first) and builds it at `scale` pixels per point. `fonts_folder`: where
// the system's fonts are, if anywhere; `glyphs`: the characters to merge from the system's fonts.
FontSet load_fonts(ImFontAtlas& atlas, const std::optional<std::filesystem::path>& fonts_folder, float scale = 1.0f,
                   const SystemGlyphs* glyphs = nullptr);

}  // namespace palmshore
