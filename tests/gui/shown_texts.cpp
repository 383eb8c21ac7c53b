/*
 * Reads the file of the window's text-box test mode into a ShownFrame and answers lookups on it.
 * The first line must start with "screen " and the rest of it becomes the screen name; each later
 * line holds one text. If any line has fewer than five tabs, the whole read returns nothing. Each
 * lookup scans the texts in file order and returns copies.
 */
#include "gui/shown_texts.h"

#include <fstream>
#include <sstream>

namespace palmshore::testing {

std::optional<ShownText> ShownFrame::find(const std::string& kind, const std::string& text) const {
    for (const ShownText& shown : texts)
        if (shown.kind == kind && shown.text == text) return shown;
    return std::nullopt;
}

// A substring match, so an empty `part` matches the first text of that kind.
std::optional<ShownText> ShownFrame::find_part(const std::string& kind, const std::string& part) const {
    for (const ShownText& shown : texts)
        if (shown.kind == kind && shown.text.find(part) != std::string::npos) return shown;
    return std::nullopt;
}

std::vector<ShownText> ShownFrame::of_kind(const std::string& kind) const {
    std::vector<ShownText> found;
    for (const ShownText& shown : texts)
        if (shown.kind == kind) found.push_back(shown);
    return found;
}

bool ShownFrame::has(const std::string& text) const {
    for (const ShownText& shown : texts)
        if (shown.text == text) return true;
    return false;
}

namespace {
// The field holds four floats separated by spaces. A value that is missing or fails to parse stays
// 0, so "1 2" gives x0=1, y0=2, x1=0, y1=0.
ShownBox read_box(const std::string& field) {
    ShownBox box;
    std::istringstream(field) >> box.x0 >> box.y0 >> box.x1 >> box.y1;
    return box;
}
}  // namespace

std::optional<ShownFrame> read_shown_frame(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    ShownFrame frame;
    std::string line;
    if (!std::getline(in, line) || !line.starts_with("screen ")) return std::nullopt;
    frame.screen = line.substr(7);
    while (std::getline(in, line)) {
        // kind, window, the text's box, the box it must stay in, the clip, then the text.
        std::vector<std::string> fields;
        std::size_t start = 0;
        // Only the first five tabs split fields, and the text is everything after the fifth. For
        // example, "button\tmain\t1 2 3 4\t0 0 9 9\t0 0 9 9\tPlay" gives kind button, window main
        // and text Play, and a text may itself hold tabs.
        for (int i = 0; i < 5; ++i) {
            const std::size_t tab = line.find('\t', start);
            if (tab == std::string::npos) return std::nullopt;
            fields.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        // Field 0 is the kind, 1 the window, 2 the text's own box, 3 the box it must stay in and 4
        // the clip.
        ShownText shown{fields[0], line.substr(start)};
        const ShownBox rect = read_box(fields[2]);
        shown.x0 = rect.x0, shown.y0 = rect.y0, shown.x1 = rect.x1, shown.y1 = rect.y1;
        shown.window = fields[1];
        shown.box = read_box(fields[3]);
        shown.clip = read_box(fields[4]);
        frame.texts.push_back(std::move(shown));
    }
    return frame;
}

}  // namespace palmshore::testing
