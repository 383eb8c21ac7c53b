/*
 * Sets dvd_root in the [paths] table of a TOML text by splicing the text itself rather than
 * writing it out again, so every other byte keeps its form. with_dvd_root parses the text with
 * toml++ and picks a plan from what paths is: missing, a standard table, or an inline table or
 * other value. The plan records byte-range edits and perhaps a [paths] section to append, while
 * the parsed document is updated to what the result must contain. apply splices the edits,
 * with_section_appended adds the section, and the result is parsed again and compared with
 * same_content; any difference or parse error refuses the edit.
 */
#include "config_file/dvd_root_edit.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "config_file/toml_regions.h"
#include "config_file/toml_text.h"

namespace palmshore {

namespace {

constexpr std::string_view table_name = "paths";
constexpr std::string_view key_name = "dvd_root";

// Bytes below 0x20, plus DEL. Any one of them sends toml_string to the escaped basic form.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

std::string parse_message(const toml::parse_error& error) {
    const auto& at = error.source().begin;
    if (!at) return std::string(error.description());
    return fmt::format("{} (line {}, column {})", error.description(), at.line, at.column);
}

// The same data, whatever the form it is written in (inline or not, quoting, order).
bool same_content(const toml::node& a, const toml::node& b) {
    // The types are compared first, so the casts of b below always match the kind already found in
    // a.
    if (a.type() != b.type()) return false;
    if (const toml::table* table = a.as_table()) {
        const toml::table& other = *b.as_table();
        if (table->size() != other.size()) return false;
        // Keys are matched by lookup, not by position, so entries written in another order still
        // count as equal.
        for (auto&& [key, node] : *table) {
            const toml::node* match = other.get(key.str());
            if (match == nullptr || !same_content(node, *match)) return false;
        }
        return true;
    }
    if (const toml::array* array = a.as_array()) {
        const toml::array& other = *b.as_array();
        if (array->size() != other.size()) return false;
        for (std::size_t i = 0; i < array->size(); ++i)
            if (!same_content(*array->get(i), *other.get(i))) return false;
        return true;
    }
    // NaN equals NaN so that an unchanged nan setting still matches, and signbit keeps -0.0 and
    // 0.0 apart, which == alone would take as equal.
    if (auto number = a.as_floating_point()) {
        const double x = number->get(), y = b.as_floating_point()->get();
        return (std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y));
    }
    if (auto text = a.as_string()) return text->get() == b.as_string()->get();
    if (auto number = a.as_integer()) return number->get() == b.as_integer()->get();
    if (auto flag = a.as_boolean()) return flag->get() == b.as_boolean()->get();
    if (auto date = a.as_date()) return date->get() == b.as_date()->get();
    if (auto time = a.as_time()) return time->get() == b.as_time()->get();
    if (auto moment = a.as_date_time()) return moment->get() == b.as_date_time()->get();
    // Any other node type counts as different, which refuses the edit.
    return false;
}

// Replaces the bytes [begin, end) of the old text with text; all offsets refer to the text as it
// was before any edit.
struct Edit {
    std::size_t begin = 0;
    std::size_t end = 0;  // equal to begin for an insertion
    std::string text;
};

// Removals may overlap (a section and the entries inside it); insertions go before a removal
// that starts at the same place.
std::string apply(std::string_view text, std::vector<Edit> edits) {
    // Sorted by start; at an equal start an empty range (an insertion) comes before a removal.
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
        if (a.begin != b.begin) return a.begin < b.begin;
        return (a.end == a.begin) > (b.end == b.begin);
    });
    std::string result;
    std::size_t at = 0;
    // A removal nested in one already applied has begin below at: nothing is copied and max keeps
    // at from moving back. Removing [5,30) and then [10,20) copies bytes 0 to 5 and resumes at 30.
    for (const Edit& edit : edits) {
        if (edit.begin > at) {
            result.append(text.substr(at, edit.begin - at));
            at = edit.begin;
        }
        result += edit.text;
        at = std::max(at, edit.end);
    }
    if (at < text.size()) result.append(text.substr(at));
    return result;
}

// Leaves one blank line before the new section. "a = 1" gets a line end, then a second one, and
// becomes "a = 1\n\n[paths]\n..." with \n line ends. Text already ending in two line ends, or made
// of a single line end, gets nothing more.
std::string with_section_appended(std::string text, std::string_view body, std::string_view line_end) {
    if (!text.empty()) {
        if (!text.ends_with('\n')) text += line_end;
        if (!text.ends_with(std::string(line_end) + std::string(line_end)) && text != line_end) text += line_end;
    }
    text += fmt::format("[{}]{}{}", table_name, line_end, body);
    return text;
}

// The key as stored in the table, which the region helpers take together with its node; null when
// the name is absent.
const toml::key* key_of(const toml::table& table, std::string_view name) {
    auto found = table.find(name);
    return found == table.end() ? nullptr : &found->first;
}

}  // namespace

// Single-quoted literal when the value has neither an apostrophe nor a control byte, so
// C:\Games\disc becomes 'C:\Games\disc' with its backslashes untouched; otherwise a double-quoted
// string with escapes.
std::string toml_string(std::string_view value) {
    const bool literal = std::none_of(value.begin(), value.end(), [](char c) {
        return c == '\'' || is_control(static_cast<unsigned char>(c));
    });
    if (literal) return fmt::format("'{}'", value);
    std::string basic = "\"";
    for (char c : value) {
        switch (c) {
            case '"': basic += "\\\""; break;
            case '\\': basic += "\\\\"; break;
            case '\b': basic += "\\b"; break;
            case '\t': basic += "\\t"; break;
            case '\n': basic += "\\n"; break;
            case '\f': basic += "\\f"; break;
            case '\r': basic += "\\r"; break;
            default:
                if (is_control(static_cast<unsigned char>(c))) basic += fmt::format("\\u{:04X}", static_cast<unsigned char>(c));
                else basic += c;
        }
    }
    return basic + "\"";
}

namespace {

// What the text edit does, worked out while the document still describes the old text.
struct Plan {
    // All edit offsets are taken before any text changes, which keeps them valid for apply.
    std::vector<Edit> edits;
    std::optional<std::string> new_section;  // the body of a [paths] section added at the end
};

// `paths` is a table of its own: the value replaced, or one line added.
void set_in_table(const toml::table& table, const TomlText& layout, const TomlRegions& regions, const std::string& entry,
                  std::string_view value, Plan& plan) {
    const std::string_view text = layout.text();
    const std::string line_end(layout.line_end());
    const toml::node* old = table.get(key_name);
    // A value already written in place keeps its spot: only its own source range is replaced, so
    // the key, the spacing and any comment after it stay as they were.
    if (old != nullptr && is_value_like(*old)) {
        plan.edits.push_back({layout.offset(old->source().begin), layout.offset(old->source().end), toml_string(value)});
        return;
    }
    std::optional<std::size_t> removed_at;
    // Here dvd_root exists as something that is not value-like. Every span defining it goes, and
    // the earliest start is kept as a fallback place for the new line.
    if (old != nullptr) {
        for (const TextSpan& span : regions.defining_spans(*key_of(table, key_name), *old)) {
            plan.edits.push_back({span.begin, span.end, {}});
            removed_at = std::min(removed_at.value_or(span.begin), span.begin);
        }
    }
    if (regions.has_own_header(table, table_name)) {
        // The entry goes at the next line start after the table's recorded source end. When that
        // is the end of a text with no final line end, a line end comes first, so the entry starts
        // a line of its own.
        const std::size_t after_header = layout.next_line_start(layout.offset(table.source().end));
        const bool needs_line_end = after_header == text.size() && !text.ends_with('\n');
        plan.edits.push_back({after_header, after_header, (needs_line_end ? line_end : "") + entry});
    } else if (regions.starts_at_header(table)) {
        plan.new_section = entry;  // implied by [paths.sub] headers only
    } else {
        // Made by dotted keys in the root: one more dotted line among them.
        const auto after = regions.last_dotted_line_end(table, key_name);
        // After the last paths.* line. With none, it goes where a removed definition began, else
        // at offset 0.
        const std::size_t at = after ? *after : removed_at.value_or(0);
        const bool needs_line_end = at == text.size() && !text.empty() && !text.ends_with('\n');
        // Written as a dotted key, as in paths.dvd_root = '...', because the line sits among root
        // entries.
        plan.edits.push_back({at, at, (needs_line_end ? line_end : "") + std::string(table_name) + "." + entry});
    }
}

// `paths` is an inline table, a plain value or an array: its text goes, and a [paths] section at
// the end holds an inline table's other entries in the order they were written. Gives the new table.
toml::table replace_with_section(const toml::table& document, const toml::node& paths, const TomlText& layout,
                                 const TomlRegions& regions, const std::string& entry, Plan& plan) {
    // Each span that regions reports as defining paths is removed, whatever form the value took.
    for (const TextSpan& span : regions.defining_spans(*key_of(document, table_name), paths))
        plan.edits.push_back({span.begin, span.end, {}});
    toml::table fresh;
    std::string body;
    // Only an inline table's entries carry over; a plain value or an array is simply replaced by
    // the new table.
    if (const toml::table* table = paths.as_table()) {
        std::vector<std::pair<const toml::key*, const toml::node*>> entries;
        for (auto&& [key, node] : *table)
            if (key.str() != key_name) entries.emplace_back(&key, &node);
        // Sorted by where each key begins in the text, so the section keeps the written order. The
        // old dvd_root is left out because the entry replaces it.
        std::sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
            return layout.offset(a.first->source().begin) < layout.offset(b.first->source().begin);
        });
        for (const auto& [key, node] : entries) {
            body += regions.entry_text(*key, *node) + std::string(layout.line_end());
            // fresh holds exactly what the section body holds, so the final check compares like
            // with like.
            fresh.insert(*key, *node);
        }
    }
    plan.new_section = body + entry;
    return fresh;
}

}  // namespace

std::expected<std::string, TomlEditError> with_dvd_root(std::string_view text, std::string_view dvd_root) {
    toml::table document;
    try {
        // A parse error here means the input is not TOML at all (NotToml); every later failure is
        // Refused.
        document = toml::parse(text);
    } catch (const toml::parse_error& error) {
        return std::unexpected(TomlEditError{TomlEditError::Kind::NotToml, parse_message(error)});
    }
    const TomlText layout(text);
    const TomlRegions regions(document, layout);
    // The entry ends with the line end the layout reports, so it matches the file's own line ends.
    const std::string entry = fmt::format("{} = {}{}", key_name, toml_string(dvd_root), layout.line_end());

    // The document becomes what the edited text must parse to.
    Plan plan;
    toml::node* paths = document.get(table_name);
    // No paths anywhere: a section is appended, and the document gains the same table for the
    // check.
    if (paths == nullptr) {
        plan.new_section = entry;
        document.insert(table_name, toml::table{{key_name, dvd_root}});
    } else if (toml::table* table = paths->as_table(); table != nullptr && !table->is_inline()) {
        set_in_table(*table, layout, regions, entry, dvd_root, plan);
        table->insert_or_assign(key_name, dvd_root);
    } else {
        toml::table fresh = replace_with_section(document, *paths, layout, regions, entry, plan);
        fresh.insert_or_assign(key_name, dvd_root);
        document.insert_or_assign(table_name, std::move(fresh));
    }

    // Edits are applied first and the section is appended afterwards, so appending never shifts
    // the offsets of the old text.
    std::string result = apply(text, std::move(plan.edits));
    if (plan.new_section) result = with_section_appended(std::move(result), *plan.new_section, layout.line_end());

    try {
        // The edited text must parse to exactly the updated document; anything else refuses the
        // edit, and the caller then leaves the file as it was.
        if (!same_content(toml::parse(result), document))
            return std::unexpected(TomlEditError{TomlEditError::Kind::Refused, "the edit would have changed other settings"});
    } catch (const toml::parse_error& error) {
        return std::unexpected(
            TomlEditError{TomlEditError::Kind::Refused, "the edit would not be valid TOML: " + parse_message(error)});
    }
    return result;
}

}  // namespace palmshore
