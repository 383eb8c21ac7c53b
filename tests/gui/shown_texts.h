// What the window drew in its last frame, read from the file of its text-box test mode
// (PALMSHORE_LAUNCHER_TEXT_BOXES): each text with its kind ("text", "button", "label", "hover")
// and where it went, in points from the window's top left corner.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace palmshore::testing {

struct ShownBox {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Whether the two share more than `slack` points each way.
    bool meets(const ShownBox& other, float slack) const {
        return x0 + slack < other.x1 && other.x0 + slack < x1 && y0 + slack < other.y1 && other.y0 + slack < y1;
    }
};

struct ShownText {
    std::string kind;
    std::string text;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The toolkit window it was drawn in, the box it must stay inside (its card, panel, button or
    // hover box) and the clip of its panel.
    std::string window;
    ShownBox box, clip;
    ShownBox rect() const { return {x0, y0, x1, y1}; }
    int centre_x() const { return static_cast<int>((x0 + x1) / 2); }
    int centre_y() const { return static_cast<int>((y0 + y1) / 2); }
};

struct ShownFrame {
    std::string screen;
    std::vector<ShownText> texts;

    // The first text of that kind whose whole text is `text`.
    std::optional<ShownText> find(const std::string& kind, const std::string& text) const;
    // The first text of that kind that holds `part`.
    std::optional<ShownText> find_part(const std::string& kind, const std::string& part) const;
    std::vector<ShownText> of_kind(const std::string& kind) const;
    // Whether any text, of any kind, is `text`.
    bool has(const std::string& text) const;
};

// Nothing while the file is missing or half written.
std::optional<ShownFrame> read_shown_frame(const std::filesystem::path& file);

}  // namespace palmshore::testing
