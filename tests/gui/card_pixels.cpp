/*
 * Pixel checks on window captures: a colour matches within a per-channel tolerance, and fixed
 * pixel bands, clipped to the image size, bound the card area that is searched. Counts, exact
 * frame comparison, heading ink extent and button finding all scan these bands. TextFont loads a
 * font file with stb_truetype and measures a string's ink width, which the tests compare with
 * heading_width of a capture.
 */
#include "gui/card_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace palmshore::testing {

// Every channel must be within tolerance: with tolerance 2, 252 against 250 matches but 252
// against 249 does not.
bool near(Pixel a, Pixel b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

int count_in_card(const Image& image, Pixel colour, int tolerance) {
    int count = 0;
    for (int y = 40; y < std::min(image.height, 618); ++y)
        for (int x = card_left + 8; x < std::min(image.width, card_right); ++x) count += near(image.at(x, y), colour, tolerance);
    return count;
}

// Exact equality inside the card, two pixels in from its edges, so any one changed pixel makes the
// frames differ.
bool same_card(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = 42; y < std::min(a.height, 616); ++y)
        for (int x = card_left + 2; x < std::min(a.width, card_right - 2); ++x)
            if (a.at(x, y) != b.at(x, y)) return false;
    return true;
}

// Spans from the leftmost to the rightmost heading-coloured pixel in a 36-row band: ink at x 100
// and 340 gives 241, and no ink gives 0.
int heading_width(const Image& image) {
    int left = image.width, right = -1;
    for (int y = content_top; y < content_top + 36 && y < image.height; ++y)
        for (int x = content_left - 4; x < card_right - 30 && x < image.width; ++x)
            if (near(image.at(x, y), heading_colour, 30)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return right < 0 ? 0 : right - left + 1;
}

std::vector<std::pair<int, int>> buttons(const Image& image, Pixel colour) {
    std::vector<std::pair<int, int>> found;
    for (int y = 100; y < std::min(image.height, 610); ++y) {
        std::vector<std::pair<int, int>> runs;  // [from, to) along this line
        for (int x = card_left + 8; x < std::min(image.width, card_right); ++x) {
            if (!near(image.at(x, y), colour, 2)) continue;
            // The run end is exclusive, so a gap of up to three unmatched pixels still joins the
            // current run.
            if (!runs.empty() && x - runs.back().second <= 3) runs.back().second = x + 1;
            else runs.push_back({x, x + 1});
        }
        std::erase_if(runs, [](const auto& run) { return run.second - run.first < 60; });
        if (runs.empty()) continue;
        // Only the topmost row holding a run of at least 60 pixels counts; a run from 200 to 300
        // on row 500 yields (250, 512).
        for (const auto& [from, to] : runs) found.push_back({(from + to) / 2, y + 12});
        return found;
    }
    return found;
}

TextFont::TextFont(const char* file, float pixels) {
    std::ifstream in(std::filesystem::path(PALMSHORE_FALLBACK_FONTS) / file, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    stbtt_InitFont(&font_, bytes_.data(), 0);
    scale_ = stbtt_ScaleForPixelHeight(&font_, pixels);
}

int TextFont::ink_width(const std::u32string& text) const {
    float pen = 0, left = 0, right = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        int x0, y0, x1, y1, advance, bearing;
        stbtt_GetCodepointBitmapBox(&font_, static_cast<int>(text[i]), scale_, scale_, &x0, &y0, &x1, &y1);
        stbtt_GetCodepointHMetrics(&font_, static_cast<int>(text[i]), &advance, &bearing);
        // The width runs from the first glyph's left ink edge to the last glyph's right ink edge,
        // with the pen moving by each scaled advance.
        if (i == 0) left = pen + x0;
        right = pen + x1;
        pen += advance * scale_;
    }
    return static_cast<int>(std::lround(right - left));
}

}  // namespace palmshore::testing
