// Draws the launcher's own artwork, the window icon (64 x 64) and the side panel's logo
// (428 x 159), and writes them as a C++ source of straight RGBA pixels for the program to compile
// in. Shapes are covered with 4 x 4 samples per pixel; the lettering comes from a TrueType font's
// signed distance field, which gives the fill and its outline from one lookup.
//
//   artwork_generator BOLD_FONT.ttf OUTPUT.cpp [PNG_FOLDER]
//
// With PNG_FOLDER it also writes icon.png and logo.png there, to look at.
#include <stb_image_write.h>
#include <stb_truetype.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Colour {
    float r, g, b, a = 1.0f;
};

constexpr Colour rgb(int r, int g, int b, float a = 1.0f) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }

// Premultiplied RGBA, composited front to back with "over".
class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height), pixels_(std::size_t(width) * height * 4, 0.0f) {}

    int width() const { return width_; }
    int height() const { return height_; }

    // `inside` answers for a point in pixel units; `paint` gives the colour there.
    void fill(const std::function<bool(float, float)>& inside, const std::function<Colour(float, float)>& paint) {
        constexpr int n = 4;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                int hits = 0;
                for (int sy = 0; sy < n; ++sy)
                    for (int sx = 0; sx < n; ++sx)
                        if (inside(x + (sx + 0.5f) / n, y + (sy + 0.5f) / n)) ++hits;
                if (hits > 0) blend(x, y, paint(x + 0.5f, y + 0.5f), float(hits) / (n * n));
            }
    }

    void fill(const std::function<bool(float, float)>& inside, Colour colour) {
        fill(inside, [colour](float, float) { return colour; });
    }

    void blend(int x, int y, Colour colour, float coverage) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage <= 0.0f) return;
        float* p = &pixels_[(std::size_t(y) * width_ + x) * 4];
        float a = colour.a * std::min(coverage, 1.0f);
        p[0] = colour.r * a + p[0] * (1 - a);
        p[1] = colour.g * a + p[1] * (1 - a);
        p[2] = colour.b * a + p[2] * (1 - a);
        p[3] = a + p[3] * (1 - a);
    }

    // Straight (not premultiplied) 8-bit RGBA, as textures and window icons take it.
    std::vector<std::uint8_t> rgba() const {
        std::vector<std::uint8_t> out(pixels_.size());
        for (std::size_t i = 0; i < pixels_.size(); i += 4) {
            float a = pixels_[i + 3];
            for (int c = 0; c < 3; ++c) {
                float straight = a > 0 ? pixels_[i + c] / a : 0.0f;
                out[i + c] = std::uint8_t(std::lround(std::clamp(straight, 0.0f, 1.0f) * 255));
            }
            out[i + 3] = std::uint8_t(std::lround(std::clamp(a, 0.0f, 1.0f) * 255));
        }
        return out;
    }

private:
    int width_, height_;
    std::vector<float> pixels_;
};

Colour mix(Colour a, Colour b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

struct Point {
    float x, y;
};

float distance_to_segment(Point p, Point a, Point b) {
    float dx = b.x - a.x, dy = b.y - a.y;
    float t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

Point bezier(Point a, Point c, Point b, float t) {
    float u = 1 - t;
    return {u * u * a.x + 2 * u * t * c.x + t * t * b.x, u * u * a.y + 2 * u * t * c.y + t * t * b.y};
}

bool inside_polygon(const std::vector<Point>& polygon, float x, float y) {
    bool inside = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point& a = polygon[i];
        const Point& b = polygon[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

// A curved stroke whose width runs from `start_width` to `end_width`: a palm trunk or a frond.
void stroke_curve(Canvas& canvas, Point a, Point control, Point b, float start_width, float end_width, Colour colour) {
    constexpr int steps = 48;
    std::vector<Point> points;
    for (int i = 0; i <= steps; ++i) points.push_back(bezier(a, control, b, float(i) / steps));
    canvas.fill(
        [&](float x, float y) {
            for (int i = 0; i < steps; ++i) {
                float t = (i + 0.5f) / steps;
                float half = (start_width + (end_width - start_width) * t) / 2;
                if (distance_to_segment({x, y}, points[i], points[i + 1]) <= half) return true;
            }
            return false;
        },
        colour);
}

// A frond: a leaf-shaped polygon bent along a curve, widest a third of the way out.
void frond(Canvas& canvas, Point base, Point control, Point tip, float width, Colour colour) {
    constexpr int steps = 24;
    std::vector<Point> left, right;
    for (int i = 0; i <= steps; ++i) {
        float t = float(i) / steps;
        Point p = bezier(base, control, tip, t);
        Point q = bezier(base, control, tip, std::min(t + 0.01f, 1.0f));
        Point r = bezier(base, control, tip, std::max(t - 0.01f, 0.0f));
        float dx = q.x - r.x, dy = q.y - r.y, length = std::hypot(dx, dy);
        float half = width * std::sin(3.14159f * std::pow(t, 0.7f)) / 2;
        left.push_back({p.x - dy / length * half, p.y + dx / length * half});
        right.push_back({p.x + dy / length * half, p.y - dx / length * half});
    }
    std::vector<Point> outline(left);
    outline.insert(outline.end(), right.rbegin(), right.rend());
    canvas.fill([&](float x, float y) { return inside_polygon(outline, x, y); }, colour);
}

// The emblem: a sunset over the sea seen through a round window, an island and its palm, in a
// driftwood ring. `s` scales the 64-unit design, placed with its top-left corner at (ox, oy).
void emblem(Canvas& canvas, float ox, float oy, float s) {
    auto at = [&](float x, float y) { return Point{ox + x * s, oy + y * s}; };
    const Point centre = at(32, 32);
    const float radius = 30 * s;
    auto in_disc = [&](float x, float y, float r) { return std::hypot(x - centre.x, y - centre.y) <= r; };
    const float horizon = at(0, 38).y;

    canvas.fill([&](float x, float y) { return in_disc(x, y, radius); }, rgb(150, 112, 44));
    const float inner = radius - 3.2f * s;
    canvas.fill([&](float x, float y) { return in_disc(x, y, inner) && y < horizon; },
                [&](float, float y) {
                    float t = (y - (centre.y - inner)) / (horizon - (centre.y - inner));
                    return mix(rgb(96, 170, 220), rgb(255, 206, 120), t);
                });
    const Point sun = at(40, 35);
    canvas.fill([&](float x, float y) { return std::hypot(x - sun.x, y - sun.y) <= 9 * s && y < horizon; },
                rgb(255, 236, 150));
    canvas.fill([&](float x, float y) { return in_disc(x, y, inner) && y >= horizon; },
                [&](float, float y) { return mix(rgb(40, 150, 180), rgb(18, 110, 160), (y - horizon) / (10 * s)); });
    for (float row : {41.0f, 45.0f, 49.0f})
        canvas.fill(
            [&](float x, float y) {
                float w = at(0, row).y + std::sin((x - ox) / s * 0.6f) * 0.8f * s;
                return in_disc(x, y, inner - 2 * s) && std::abs(y - w) < 0.55f * s;
            },
            rgb(190, 235, 240, 0.8f));
    // The island: a sandy mound on the left.
    canvas.fill(
        [&](float x, float y) {
            Point c = at(20, 62);
            return in_disc(x, y, inner) && std::hypot((x - c.x) / 1.6f, y - c.y) <= 13 * s;
        },
        rgb(236, 206, 140));
    const Colour trunk = rgb(96, 48, 20);
    stroke_curve(canvas, at(20, 51), at(17, 36), at(26, 21), 3.4f * s, 2.0f * s, trunk);
    const Colour leaf = rgb(46, 110, 36);
    const Colour light_leaf = rgb(76, 166, 62);
    const Point crown = at(26, 21);
    frond(canvas, crown, at(14, 12), at(7, 24), 6 * s, leaf);
    frond(canvas, crown, at(38, 12), at(47, 24), 6 * s, leaf);
    frond(canvas, crown, at(20, 10), at(12, 13), 5.5f * s, light_leaf);
    frond(canvas, crown, at(32, 9), at(42, 13), 5.5f * s, light_leaf);
    frond(canvas, crown, at(27, 11), at(30, 6), 4.5f * s, light_leaf);
    canvas.fill([&](float x, float y) { return std::hypot(x - crown.x, y - crown.y - 1.2f * s) <= 1.7f * s; },
                rgb(120, 72, 30));
    // The ring's light edge.
    canvas.fill(
        [&](float x, float y) {
            float d = std::hypot(x - centre.x, y - centre.y);
            return d <= radius && d >= radius - 0.9f * s;
        },
        rgb(222, 190, 112));
}

class Lettering {
public:
    explicit Lettering(std::vector<unsigned char> font) : data_(std::move(font)) {
        if (!stbtt_InitFont(&font_, data_.data(), stbtt_GetFontOffsetForIndex(data_.data(), 0))) throw 1;
    }

    float width(const std::string& text, float pixel_height, float spacing) const {
        float scale = stbtt_ScaleForPixelHeight(&font_, pixel_height);
        float x = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            int advance, bearing;
            stbtt_GetCodepointHMetrics(&font_, text[i], &advance, &bearing);
            x += advance * scale + (i + 1 < text.size() ? spacing : 0);
            if (i + 1 < text.size()) x += stbtt_GetCodepointKernAdvance(&font_, text[i], text[i + 1]) * scale;
        }
        return x;
    }

    // ASCII text with its baseline at `baseline`, filled and outlined `outline` pixels wide.
    void draw(Canvas& canvas, const std::string& text, float x, float baseline, float pixel_height, float spacing,
              Colour top, Colour bottom, Colour edge, float outline) const {
        float scale = stbtt_ScaleForPixelHeight(&font_, pixel_height);
        constexpr unsigned char on_edge = 128;
        constexpr float per_pixel = 24.0f;  // distance-field steps per pixel
        const int padding = int(std::ceil(outline)) + 2;
        int ascent, descent, gap;
        stbtt_GetFontVMetrics(&font_, &ascent, &descent, &gap);
        for (std::size_t i = 0; i < text.size(); ++i) {
            int w, h, xoff, yoff;
            unsigned char* field =
                stbtt_GetCodepointSDF(&font_, scale, text[i], padding, on_edge, per_pixel, &w, &h, &xoff, &yoff);
            if (field != nullptr) {
                for (int gy = 0; gy < h; ++gy)
                    for (int gx = 0; gx < w; ++gx) {
                        float distance = (field[gy * w + gx] - float(on_edge)) / per_pixel;  // > 0 inside
                        int px = int(std::floor(x)) + xoff + gx;
                        int py = int(std::floor(baseline)) + yoff + gy;
                        float t = (py - (baseline - ascent * scale)) / ((ascent - descent) * scale);
                        canvas.blend(px, py, edge, std::clamp(distance + outline + 0.5f, 0.0f, 1.0f));
                        canvas.blend(px, py, mix(top, bottom, t), std::clamp(distance + 0.5f, 0.0f, 1.0f));
                    }
                stbtt_FreeSDF(field, nullptr);
            }
            int advance, bearing;
            stbtt_GetCodepointHMetrics(&font_, text[i], &advance, &bearing);
            x += advance * scale + spacing;
            if (i + 1 < text.size()) x += stbtt_GetCodepointKernAdvance(&font_, text[i], text[i + 1]) * scale;
        }
    }

private:
    std::vector<unsigned char> data_;
    stbtt_fontinfo font_{};
};

Canvas draw_icon() {
    Canvas canvas(64, 64);
    emblem(canvas, 0, 0, 1.0f);
    return canvas;
}

Canvas draw_logo(const Lettering& lettering) {
    Canvas canvas(428, 159);
    emblem(canvas, 2, 6, 147.0f / 64);
    const Colour cream = rgb(255, 240, 200), sand = rgb(240, 200, 120), brown = rgb(96, 48, 20);
    // The name fills the room right of the emblem; "NATIVE" is spaced out under it, right-aligned.
    const float left = 160, right = 422;
    const float name_height = std::min(70.0f, 70.0f * (right - left) / lettering.width("Palmshore", 70, -1.0f));
    lettering.draw(canvas, "Palmshore", left, 86, name_height, -1.0f, cream, sand, brown, 4.0f);
    const float name_right = left + lettering.width("Palmshore", name_height, -1.0f);
    const float spacing = 8.0f;
    const float native_width = lettering.width("NATIVE", 36, spacing);
    lettering.draw(canvas, "NATIVE", name_right - native_width, 132, 36, spacing, rgb(122, 206, 98),
                   rgb(46, 110, 36), rgb(250, 240, 212), 3.0f);
    return canvas;
}

// Hexadecimal escapes in string literals: the compiler reads them far faster than a brace list.
void write_array(std::ofstream& out, const char* name, const std::vector<std::uint8_t>& bytes) {
    // One more for the terminating zero of the literal.
    out << "extern const unsigned char " << name << "[" << bytes.size() + 1 << "];\n";
    out << "const unsigned char " << name << "[" << bytes.size() + 1 << "] =\n";
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); i += 64) {
        out << "    \"";
        for (std::size_t j = i; j < std::min(i + 64, bytes.size()); ++j)
            out << "\\x" << digits[bytes[j] >> 4] << digits[bytes[j] & 15];
        out << "\"\n";
    }
    out << "    ;\n\n";
}

std::vector<unsigned char> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::string("cannot read ") + path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: artwork_generator BOLD_FONT.ttf OUTPUT.cpp [PNG_FOLDER]\n");
        return 2;
    }
    try {
        Lettering lettering(read_file(argv[1]));
        const Canvas icon = draw_icon();
        const Canvas logo = draw_logo(lettering);
        const auto icon_pixels = icon.rgba();
        const auto logo_pixels = logo.rgba();

        const std::string output = argv[2];
        std::ofstream out(output + ".new", std::ios::binary);
        out << "// Generated by tools/artwork/artwork_generator; do not edit.\n"
               "#include \"gui/artwork.h\"\n\nnamespace palmshore::artwork {\n\n";
        write_array(out, "icon_rgba", icon_pixels);
        write_array(out, "logo_rgba", logo_pixels);
        out << "std::span<const unsigned char> icon_pixels() { return {icon_rgba, sizeof icon_rgba - 1}; }\n"
               "std::span<const unsigned char> logo_pixels() { return {logo_rgba, sizeof logo_rgba - 1}; }\n\n"
               "}  // namespace palmshore::artwork\n";
        out.close();
        if (!out || std::rename((output + ".new").c_str(), output.c_str()) != 0) {
            std::fprintf(stderr, "cannot write %s\n", output.c_str());
            return 1;
        }
        if (argc == 4) {
            std::string folder = argv[3];
            stbi_write_png((folder + "/icon.png").c_str(), 64, 64, 4, icon_pixels.data(), 64 * 4);
            stbi_write_png((folder + "/logo.png").c_str(), 428, 159, 4, logo_pixels.data(), 428 * 4);
        }
    } catch (const std::string& message) {
        std::fprintf(stderr, "artwork_generator: %s\n", message.c_str());
        return 1;
    } catch (int) {
        std::fprintf(stderr, "artwork_generator: %s is not a TrueType font\n", argv[1]);
        return 1;
    }
    return 0;
}
