// Where each item of a parsed TOML document is written in its text, so that an edit can remove
// or replace exactly the bytes of one item and leave every other byte alone.
//
// An item is written in one of three ways: as "key = value" on its line(s) (a value, an array or
// an inline table: `is_value_like`), as a table whose header line opens a section, or as a table
// made by dotted keys or implied by a sub-table's header, which has no text of its own beyond
// its children's.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "config_file/toml_text.h"

namespace palmshore {

struct TextSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

bool is_value_like(const toml::node& node);

class TomlRegions {
public:
    TomlRegions(const toml::table& document, const TomlText& text);

    // The whole lines that write `node` (at `key`) and everything inside it. A comment after a
    // "key = value" entry stays; a section ends before the comments and blank lines that lead
    // into the next header.
    std::vector<TextSpan> defining_spans(const toml::key& key, const toml::node& node) const;

    // True when `table`, the item at the root key `name`, is opened by a header naming exactly
    // it (not only implied by a sub-table's header, not made by dotted keys).
    bool has_own_header(const toml::table& table, std::string_view name) const;

    // True when a header line opens `table` or one of its sub-tables (so dotted keys did not make it).
    bool starts_at_header(const toml::table& table) const;

    // The end of the last line that writes one of `table`'s dotted-key entries, leaving out `except`.
    std::optional<std::size_t> last_dotted_line_end(const toml::table& table, std::string_view except) const;

    // "key = value" as the document writes it, for an entry of an inline table.
    std::string entry_text(const toml::key& key, const toml::node& node) const;

private:
    void collect(const toml::table& table);
    TextSpan section(std::size_t header) const;
    void add_spans(const toml::key& key, const toml::node& node, std::vector<TextSpan>& spans) const;

    const TomlText& text_;
    std::set<std::size_t> headers_;     // offsets of every header's "["
    std::set<std::size_t> value_ends_;  // offsets where each "key = value" entry of a section ends
};

}  // namespace palmshore
