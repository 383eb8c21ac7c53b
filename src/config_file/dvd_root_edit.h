// The text edit behind set_dvd_root: `paths.dvd_root` set in a TOML document's text, every other
// byte kept. The value's bytes are replaced when it exists; otherwise one line is added to the
// [paths] section (or a new [paths] section at the end of the document). A `paths` that is not
// a table of its own (an inline table, a plain value, an array) is replaced by a [paths]
// section at the end, which keeps an inline table's other entries as they were written.
//
// The edited text is parsed again and must hold exactly the old document with the new value;
// an edit that would change anything else is refused rather than written.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace palmshore {

struct TomlEditError {
    enum class Kind { NotToml, Refused };
    Kind kind;
    std::string detail;  // the parser's message, or why the edit was refused
};

// `text` must be valid UTF-8 without a byte order mark; `dvd_root` valid UTF-8.
std::expected<std::string, TomlEditError> with_dvd_root(std::string_view text, std::string_view dvd_root);

// `value` as a TOML string: literal ('...') when it can be, so that Windows paths keep their
// backslashes as they are, else basic ("...") with escapes.
std::string toml_string(std::string_view value);

}  // namespace palmshore
