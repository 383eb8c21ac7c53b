#include "gui/fonts.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "gui/embedded_fonts.h"
#include "gui/look.h"
#include "platform/input_file.h"

namespace palmshore {
namespace fs = std::filesystem;

namespace {

// The window's own texts need Latin-1, the dashes, the ellipsis and the arrows; the paths, titles
// and release tags that it shows may hold any European letter, so every family, bold included,
// carries Latin Extended, Greek and Cyrillic as well.
constexpr ImWchar text_ranges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x1E00, 0x1EFF,
                                   0x2010, 0x2027, 0x2030, 0x203A, 0x20AC, 0x20AC, 0x2190, 0x21FF,
                                   0x2713, 0x2717, 0xFFFD, 0xFFFD, 0};

bool in_text_ranges(char32_t c) {
    for (const ImWchar* range = text_ranges; range[0] != 0; range += 2)
        if (c >= range[0] && c <= range[1]) return true;
    return false;
}

std::uint32_t big_endian(std::span<const unsigned char> bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8 |
           bytes[at + 3];
}

// One font's table directory, starting at `start` (0 for a single font; a collection's fonts start
// further in, their table offsets still counted from the file's beginning).
bool sfnt_is_sound(std::span<const unsigned char> bytes, std::size_t start) {
    if (start > bytes.size() || bytes.size() - start < 12) return false;
    const std::uint32_t tag = big_endian(bytes, start);
    const bool outlines_in_glyf = tag == 0x00010000 || tag == 0x74727565;  // 1.0, "true"
    if (!outlines_in_glyf && tag != 0x4F54544F) return false;              // "OTTO": outlines in CFF
    const std::size_t tables = std::size_t(bytes[start + 4]) << 8 | bytes[start + 5];
    if (start + 12 + tables * 16 > bytes.size()) return false;
    auto has_table = [&](std::uint32_t name) {
        for (std::size_t i = 0; i < tables; ++i) {
            const std::size_t entry = start + 12 + i * 16;
            if (big_endian(bytes, entry) != name) continue;
            const std::uint64_t offset = big_endian(bytes, entry + 8), length = big_endian(bytes, entry + 12);
            return offset + length <= bytes.size();
        }
        return false;
    };
    // What the rasteriser looks up before it reads a glyph: "cmap", "head", "hhea", "hmtx", and
    // "loca" with "glyf" or else "CFF ".
    for (std::uint32_t name : {0x636D6170u, 0x68656164u, 0x68686561u, 0x686D7478u})
        if (!has_table(name)) return false;
    if (outlines_in_glyf) return has_table(0x6C6F6361u) && has_table(0x676C7966u);
    return has_table(0x43464620u);
}

std::optional<std::vector<unsigned char>> read_font(const fs::path& path, int index = 0) {
    // The largest system fonts (a Chinese collection) are some 30 MB.
    auto text = platform::read_whole_file(path, 128u << 20);
    if (!text) return std::nullopt;
    std::vector<unsigned char> bytes(text->begin(), text->end());
    if (!looks_like_truetype(bytes, index)) return std::nullopt;
    return bytes;
}

// A system font with glyphs to merge into every family: its bytes and the toolkit's ranges of the
// characters taken from it.
struct GlyphSource {
    std::vector<unsigned char> bytes;
    int index = 0;
    std::vector<ImWchar> ranges;  // pairs, ending in 0
};

std::vector<GlyphSource> glyph_sources(const SystemGlyphs& glyphs) {
    std::map<std::pair<fs::path, int>, std::vector<char32_t>> by_face;
    for (const auto& [character, face] : glyphs.found()) by_face[{face.file, face.index}].push_back(character);
    std::vector<GlyphSource> sources;
    for (const auto& [face, characters] : by_face) {
        auto bytes = read_font(face.first, face.second);
        if (!bytes) continue;
        GlyphSource source{std::move(*bytes), face.second, {}};
        // The characters come sorted; neighbours share a range.
        for (char32_t c : characters) {
            const auto code = static_cast<ImWchar>(c);
            if (!source.ranges.empty() && source.ranges.back() + 1 == code) source.ranges.back() = code;
            else source.ranges.insert(source.ranges.end(), {code, code});
        }
        source.ranges.push_back(0);
        sources.push_back(std::move(source));
    }
    return sources;
}

// The atlas keeps pointers to the font bytes while it builds; the embedded ones live for the
// whole run and are never written.
ImFont* add(ImFontAtlas& atlas, std::span<const unsigned char> bytes, float pixels, const ImWchar* ranges, bool merge,
            int index = 0) {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    config.MergeMode = merge;
    config.FontNo = index;
    config.OversampleH = 2;
    config.OversampleV = 1;
    return atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), pixels,
                                      &config, ranges);
}

// One family at one size: the system font first, then the embedded one for what it lacks, then the
// other scripts' glyphs from wherever the system has them.
ImFont* add_family(ImFontAtlas& atlas, const std::vector<unsigned char>* system, std::span<const unsigned char> fallback,
                   float pixels, const std::vector<GlyphSource>& others) {
    ImFont* font = add(atlas, system != nullptr ? std::span<const unsigned char>(*system) : fallback, pixels,
                       text_ranges, false);
    if (system != nullptr) add(atlas, fallback, pixels, text_ranges, true);
    for (const GlyphSource& other : others) add(atlas, other.bytes, pixels, other.ranges.data(), true, other.index);
    return font;
}

FontSet fill_atlas(ImFontAtlas& atlas, const std::vector<unsigned char>* body, const std::vector<unsigned char>* bold,
                   float scale, const std::vector<GlyphSource>& others) {
    atlas.Clear();
    FontSet fonts;
    fonts.system_body = body != nullptr;
    fonts.system_bold = bold != nullptr;
    // The first font added is the toolkit's default: the body text.
    fonts.body = add_family(atlas, body, embedded_fonts::sans(), look::body_size * scale, others);
    fonts.small = add_family(atlas, body, embedded_fonts::sans(), look::small_size * scale, others);
    fonts.mono = add_family(atlas, nullptr, embedded_fonts::sans_mono(), look::mono_size * scale, others);
    const std::vector<unsigned char>* bold_face = bold != nullptr ? bold : body;
    for (float size : look::bold_sizes)
        fonts.bold.emplace_back(size, add_family(atlas, bold_face, embedded_fonts::sans_bold(), size * scale, others));
    return fonts;
}

// The glyphs were rasterised at `scale` pixels per point; their places and advances are given back
// in points, while their texture coordinates keep the pixels.
void metrics_in_points(ImFont& font, float scale) {
    for (ImFontGlyph& glyph : font.Glyphs) {
        glyph.X0 /= scale;
        glyph.Y0 /= scale;
        glyph.X1 /= scale;
        glyph.Y1 /= scale;
        glyph.AdvanceX /= scale;
    }
    font.FontSize /= scale;
    font.Ascent /= scale;
    font.Descent /= scale;
    font.BuildLookupTable();
}

}  // namespace

void SystemGlyphs::note(std::string_view text) {
    const char* at = text.data();
    const char* end = at + text.size();
    while (at < end) {
        if (static_cast<unsigned char>(*at) < 0x80) {
            ++at;
            continue;
        }
        unsigned int c = 0;
        at += ImTextCharFromUtf8(&c, at, end);
        if (c == 0) break;
        if (in_text_ranges(c) || found_.contains(c) || missing_.contains(c)) continue;
        if (found_.size() + missing_.size() + wanted_.size() < most) wanted_.insert(c);
    }
}

bool SystemGlyphs::look_up() {
    bool any = false;
    for (char32_t c : wanted_) {
        if (auto face = platform::font_for_character(c)) {
            found_.emplace(c, std::move(*face));
            any = true;
        } else {
            missing_.insert(c);
        }
    }
    wanted_.clear();
    return any;
}

bool looks_like_truetype(std::span<const unsigned char> bytes, int index) {
    if (bytes.size() < 12 || index < 0) return false;
    if (big_endian(bytes, 0) != 0x74746366) return index == 0 && sfnt_is_sound(bytes, 0);  // not "ttcf"
    const std::uint64_t count = big_endian(bytes, 8);
    if (static_cast<std::uint64_t>(index) >= count || 12 + (index + 1) * 4ull > bytes.size()) return false;
    return sfnt_is_sound(bytes, big_endian(bytes, 12 + static_cast<std::size_t>(index) * 4));
}

ImFont* FontSet::bold_at(float size) const {
    ImFont* best = nullptr;
    float distance = 0;
    for (const auto& [loaded, font] : bold) {
        if (best == nullptr || std::fabs(loaded - size) < distance) {
            best = font;
            distance = std::fabs(loaded - size);
        }
    }
    return best;
}

FontSet load_fonts(ImFontAtlas& atlas, const std::optional<fs::path>& fonts_folder, float scale,
                   const SystemGlyphs* glyphs) {
    std::optional<std::vector<unsigned char>> body, bold;
    if (fonts_folder) {
        body = read_font(*fonts_folder / "trebuc.ttf");
        bold = read_font(*fonts_folder / "trebucbd.ttf");
    }
    const std::vector<GlyphSource> others = glyphs != nullptr ? glyph_sources(*glyphs) : std::vector<GlyphSource>{};
    // The atlas reads the font bytes while it builds; once built it needs them no more, and its
    // pointers into these vectors are dropped before the vectors go.
    FontSet fonts = fill_atlas(atlas, body ? &*body : nullptr, bold ? &*bold : nullptr, scale, others);
    if (!atlas.Build()) {
        // A damaged system font: the embedded fonts alone.
        fonts = fill_atlas(atlas, nullptr, nullptr, scale, {});
        atlas.Build();
    }
    atlas.ClearInputData();
    if (scale != 1.0f)
        for (ImFont* font : atlas.Fonts) metrics_in_points(*font, scale);
    return fonts;
}

}  // namespace palmshore
