// A TOML document's text seen through toml++'s source positions: the parser reports lines and
// columns (counted in code points), an edit needs byte offsets and whole lines.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

namespace palmshore {

class TomlText {
public:
    // `text` must be valid UTF-8 and outlive this object.
    explicit TomlText(std::string_view text);

    std::string_view text() const { return text_; }
    std::size_t offset(const toml::source_position& position) const;

    // The start of the line holding `offset`, and the start of the line after it (the text's
    // end when that line is the last).
    std::size_t line_start(std::size_t offset) const;
    std::size_t next_line_start(std::size_t offset) const;

    // True when the line starting at `start` holds only blanks, or blanks and a comment.
    bool is_blank_or_comment(std::size_t start) const;

    // "\r\n" when the document already ends its lines that way, else "\n".
    std::string_view line_end() const;

private:
    std::string_view text_;
    std::vector<std::size_t> line_starts_;
};

}  // namespace palmshore
