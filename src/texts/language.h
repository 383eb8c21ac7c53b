// The languages the launcher speaks: one text table each, English first and the fallback for any
// key another table lacks. A language is added by adding its table under texts/lang (and a flag
// for the window); nothing else names the languages.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace palmshore {

// An index into text_tables(); the default is English.
struct Language {
    std::size_t index = 0;
    friend bool operator==(Language, Language) = default;
};

struct TextTable;

// Every table built into the program, English first, then by code.
std::span<const TextTable> text_tables();
const TextTable& table_of(Language language);

// The language whose code is `code` ("en", "es", "pt-BR"), capitals allowed; a code without its
// region ("pt") names the table of that language.
std::optional<Language> language_with_code(std::string_view code);
// The language that opens for a system whose interface speaks `primary` ("es", "pt"): the table
// that declares it, if any.
std::optional<Language> language_for_system(std::string_view primary);

// The table's code, as written to launcher-language.txt.
std::string_view language_code(Language language);
// The language's own name ("Español"), for the hover text of its flag.
std::string_view language_name(Language language);

// Adds a table read at run time (a test's pseudo-language). Only before any text is looked up,
// while one thread runs.
void add_text_table(TextTable table);

// The text of `key` in `language`, English when that table lacks it, nullptr when English does too.
const std::string* find_text(std::string_view key, Language language);
// The same as a C string for drawing; the key itself when no table knows it.
const char* text_of(std::string_view key, Language language);

}  // namespace palmshore
