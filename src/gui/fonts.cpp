#include "gui/fonts.h"

#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "gui/embedded_fonts.h"
#include "gui/look.h"

namespace palmshore {
namespace fs = std::filesystem;

namespace {

// The window's own texts need Latin-1, the dashes, the ellipsis and the arrows; the paths that it
// shows may hold any European letter, so the text families carry Latin Extended, Greek and
// Cyrillic as well.
constexpr ImWchar interface_ranges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0x2030, 0x203A, 0x2190, 0x21FF,
                                        0x2713, 0x2717, 0xFFFD, 0xFFFD, 0};
constexpr ImWchar text_ranges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x1E00, 0x1EFF,
                                   0x2010, 0x2027, 0x2030, 0x203A, 0x20AC, 0x20AC, 0x2190, 0x21FF,
                                   0x2713, 0x2717, 0xFFFD, 0xFFFD, 0};

std::uint32_t big_endian(std::span<const unsigned char> bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8 |
           bytes[at + 3];
}

std::optional<std::vector<unsigned char>> read_font(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad() || !looks_like_truetype(bytes)) return std::nullopt;
    return bytes;
}

// The atlas keeps pointers to the font bytes while it builds; the embedded ones live for the
// whole run and are never written.
ImFont* add(ImFontAtlas& atlas, std::span<const unsigned char> bytes, float size, const ImWchar* ranges,
            bool merge) {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    config.MergeMode = merge;
    config.OversampleH = 2;
    config.OversampleV = 1;
    return atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), size,
                                      &config, ranges);
}

// One family at one size: the system font first, then the embedded one for what it lacks.
ImFont* add_family(ImFontAtlas& atlas, const std::vector<unsigned char>* system, std::span<const unsigned char> fallback,
                   float size, const ImWchar* ranges) {
    if (system == nullptr) return add(atlas, fallback, size, ranges, false);
    ImFont* font = add(atlas, *system, size, ranges, false);
    add(atlas, fallback, size, ranges, true);
    return font;
}

FontSet fill_atlas(ImFontAtlas& atlas, const std::vector<unsigned char>* body, const std::vector<unsigned char>* bold) {
    atlas.Clear();
    FontSet fonts;
    fonts.system_body = body != nullptr;
    fonts.system_bold = bold != nullptr;
    // The first font added is the toolkit's default: the body text.
    fonts.body = add_family(atlas, body, embedded_fonts::sans(), look::body_size, text_ranges);
    fonts.small = add_family(atlas, body, embedded_fonts::sans(), look::small_size, text_ranges);
    fonts.mono = add_family(atlas, nullptr, embedded_fonts::sans_mono(), look::mono_size, text_ranges);
    const std::vector<unsigned char>* bold_face = bold != nullptr ? bold : body;
    for (float size : look::bold_sizes)
        fonts.bold.emplace_back(size, add_family(atlas, bold_face, embedded_fonts::sans_bold(), size, interface_ranges));
    return fonts;
}

}  // namespace

bool looks_like_truetype(std::span<const unsigned char> bytes) {
    if (bytes.size() < 12) return false;
    const std::uint32_t tag = big_endian(bytes, 0);
    const bool outlines_in_glyf = tag == 0x00010000 || tag == 0x74727565;  // 1.0, "true"
    if (!outlines_in_glyf && tag != 0x4F54544F) return false;              // "OTTO": outlines in CFF
    const std::size_t tables = std::size_t(bytes[4]) << 8 | bytes[5];
    if (12 + tables * 16 > bytes.size()) return false;
    auto has_table = [&](std::uint32_t name) {
        for (std::size_t i = 0; i < tables; ++i) {
            const std::size_t entry = 12 + i * 16;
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

FontSet load_fonts(ImFontAtlas& atlas, const std::optional<fs::path>& fonts_folder) {
    std::optional<std::vector<unsigned char>> body, bold;
    if (fonts_folder) {
        body = read_font(*fonts_folder / "trebuc.ttf");
        bold = read_font(*fonts_folder / "trebucbd.ttf");
    }
    // The atlas reads the font bytes while it builds; once built it needs them no more, and its
    // pointers into these vectors are dropped before the vectors go.
    FontSet fonts = fill_atlas(atlas, body ? &*body : nullptr, bold ? &*bold : nullptr);
    if (!atlas.Build()) {
        // A damaged system font: the embedded fonts alone.
        fonts = fill_atlas(atlas, nullptr, nullptr);
        atlas.Build();
    }
    atlas.ClearInputData();
    return fonts;
}

}  // namespace palmshore
