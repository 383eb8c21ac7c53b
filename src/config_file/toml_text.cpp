/*
 * Converts toml++ line and column positions into byte offsets and answers whole-line questions
 * about the viewed text. The constructor records every line's starting offset once; offset,
 * line_start and next_line_start all work from that sorted list, the last two by binary search.
 */
#include "config_file/toml_text.h"

#include <algorithm>

namespace palmshore {

TomlText::TomlText(std::string_view text) : text_(text) {
    line_starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') line_starts_.push_back(i + 1);
}

std::size_t TomlText::offset(const toml::source_position& position) const {
    if (position.line == 0 || position.line > line_starts_.size()) return text_.size();
    std::size_t at = line_starts_[position.line - 1];
    // Columns count code points; a code point's first byte is any byte but a continuation byte.
    for (toml::source_index column = 1; column < position.column && at < text_.size(); ++column) {
        ++at;
        while (at < text_.size() && (static_cast<unsigned char>(text_[at]) & 0xC0) == 0x80) ++at;
    }
    return at;
}

std::size_t TomlText::line_start(std::size_t offset) const {
    // The first entry is 0, so some start is never above `offset` and `after - 1` is always valid.
    auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    return *(after - 1);
}

std::size_t TomlText::next_line_start(std::size_t offset) const {
    auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    // For "a\nb", offset 0 gives 2 and offset 2 gives the size, 3.
    return after == line_starts_.end() ? text_.size() : *after;
}

bool TomlText::is_blank_or_comment(std::size_t start) const {
    for (std::size_t i = start; i < text_.size() && text_[i] != '\n'; ++i) {
        if (text_[i] == '#') return true;
        // A "\r" counts as blank so that lines ending in "\r\n" are still seen as blank.
        if (text_[i] != ' ' && text_[i] != '\t' && text_[i] != '\r') return false;
    }
    return true;
}

std::string_view TomlText::line_end() const {
    // Any single "\r\n" anywhere in the text chooses it for the whole document.
    return text_.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

}  // namespace palmshore
