#include "config_file/toml_regions.h"

#include <sstream>

namespace palmshore {

namespace {

// An array of tables written with [[name]] headers, as opposed to an array value.
bool is_table_array(const toml::node& node) {
    const toml::array* array = node.as_array();
    if (array == nullptr || array->empty()) return false;
    for (const toml::node& element : *array)
        if (!element.is_table() || element.as_table()->is_inline()) return false;
    return true;
}

}  // namespace

bool is_value_like(const toml::node& node) {
    if (const toml::table* table = node.as_table()) return table->is_inline();
    return !is_table_array(node);
}

TomlRegions::TomlRegions(const toml::table& document, const TomlText& text) : text_(text) { collect(document); }

void TomlRegions::collect(const toml::table& table) {
    for (auto&& [key, node] : table) {
        if (is_value_like(node)) {
            value_ends_.insert(text_.offset(node.source().end));
        } else if (const toml::table* child = node.as_table()) {
            if (starts_at_header(*child)) headers_.insert(text_.offset(child->source().begin));
            collect(*child);
        } else {
            for (const toml::node& element : *node.as_array()) {
                headers_.insert(text_.offset(element.source().begin));
                collect(*element.as_table());
            }
        }
    }
}

bool TomlRegions::starts_at_header(const toml::table& table) const {
    const std::size_t begin = text_.offset(table.source().begin);
    return begin < text_.text().size() && text_.text()[begin] == '[';
}

bool TomlRegions::has_own_header(const toml::table& table, std::string_view name) const {
    if (table.is_inline() || !starts_at_header(table)) return false;
    const std::size_t begin = text_.offset(table.source().begin);
    const std::size_t end = text_.offset(table.source().end);
    // The header alone is a document of one empty table: exactly `name` when it is this table's own.
    try {
        const toml::table header = toml::parse(text_.text().substr(begin, end - begin));
        const toml::node* only = header.get(name);
        return header.size() == 1 && only != nullptr && only->is_table() && only->as_table()->empty();
    } catch (const toml::parse_error&) {
        return false;
    }
}

TextSpan TomlRegions::section(std::size_t header) const {
    const std::size_t begin = text_.line_start(header);
    auto next = headers_.upper_bound(header);
    std::size_t end = next == headers_.end() ? text_.text().size() : text_.line_start(*next);
    // Comments and blank lines just above the next header belong to it, unless an entry of this
    // section (a multi-line string can hold a line that looks like a comment) comes after them.
    std::size_t floor = text_.next_line_start(header);
    auto last_value = value_ends_.lower_bound(end);
    if (last_value != value_ends_.begin() && *std::prev(last_value) > header)
        floor = std::max(floor, text_.next_line_start(*std::prev(last_value) - 1));
    while (end > floor) {
        const std::size_t previous = text_.line_start(end - 1);
        if (previous < floor || !text_.is_blank_or_comment(previous)) break;
        end = previous;
    }
    return {begin, end};
}

void TomlRegions::add_spans(const toml::key& key, const toml::node& node, std::vector<TextSpan>& spans) const {
    if (is_value_like(node)) {
        // The entry's lines go; a comment after it stays, on a line of its own.
        std::size_t end = text_.offset(node.source().end);
        const std::string_view text = text_.text();
        while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
        if (end == text.size() || text[end] != '#') end = text_.next_line_start(end == 0 ? 0 : end - 1);
        spans.push_back({text_.line_start(text_.offset(key.source().begin)), end});
        return;
    }
    if (const toml::table* table = node.as_table()) {
        if (starts_at_header(*table)) spans.push_back(section(text_.offset(table->source().begin)));
        for (auto&& [child_key, child] : *table) add_spans(child_key, child, spans);
        return;
    }
    for (const toml::node& element : *node.as_array()) add_spans(key, element, spans);
}

std::vector<TextSpan> TomlRegions::defining_spans(const toml::key& key, const toml::node& node) const {
    std::vector<TextSpan> spans;
    add_spans(key, node, spans);
    return spans;
}

std::optional<std::size_t> TomlRegions::last_dotted_line_end(const toml::table& table, std::string_view except) const {
    std::optional<std::size_t> last;
    for (auto&& [key, node] : table) {
        if (key.str() == except) continue;
        std::optional<std::size_t> end;
        if (is_value_like(node)) {
            const std::size_t at = text_.offset(node.source().end);
            end = text_.next_line_start(at == 0 ? 0 : at - 1);
        } else if (const toml::table* child = node.as_table(); child != nullptr && !starts_at_header(*child)) {
            end = last_dotted_line_end(*child, {});
        }
        if (end && (!last || *end > *last)) last = end;
    }
    return last;
}

std::string TomlRegions::entry_text(const toml::key& key, const toml::node& node) const {
    if (is_value_like(node)) {
        const std::size_t begin = text_.offset(key.source().begin);
        return std::string(text_.text().substr(begin, text_.offset(node.source().end) - begin));
    }
    // A table made by dotted keys inside the inline table: its entries may lie apart, so it is
    // written again, as an inline table.
    toml::table copy = *node.as_table();
    copy.is_inline(true);
    toml::table wrapper;
    wrapper.insert(key.str(), std::move(copy));
    std::ostringstream written;
    written << toml::toml_formatter(wrapper);
    std::string line = written.str();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

}  // namespace palmshore
