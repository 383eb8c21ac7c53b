/*
 * Decides the window's language once per run from the environment variable, the remembered file
 * and the system, in that order, and caches it. When the user picks a language, the cache is
 * replaced and the code is written back to the file; current_language() is the only reader of the
 * cache.
 */
#include "gui/language.h"

#include <string>

#include "data_folder/home.h"
#include "platform/environment.h"
#include "platform/folders.h"
#include "platform/input_file.h"
#include "platform/user_interface.h"
#include "util/file_ops.h"

namespace palmshore {
namespace fs = std::filesystem;

namespace {

// Touched only on the UI thread.
std::optional<Language> cached;

// The file holds two letters; anything much longer is not a choice this launcher wrote.
std::optional<std::string> read_small_file(const fs::path& path) {
    auto text = platform::read_whole_file(path, 256);
    if (!text) return std::nullopt;
    return std::move(*text);
}

}  // namespace

// Trims blanks at both ends before the table lookup: "  es\n" gives first 2 and last 3, so "es" is
// looked up; an empty or all-blank value is no language.
std::optional<Language> parse_language(std::string_view value) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    auto first = value.find_first_not_of(blanks);
    if (first == std::string_view::npos) return std::nullopt;
    value = value.substr(first, value.find_last_not_of(blanks) - first + 1);
    return language_with_code(value);
}

Language decide_language() {
    if (auto variable = platform::environment_variable("PALMSHORE_LAUNCHER_LANG"))
        if (auto language = parse_language(*variable)) return *language;
    if (auto remembered = read_small_file(base_folder() / home_names::language_file))
        if (auto language = parse_language(*remembered)) return *language;
    if (auto system = platform::user_interface_language())
        if (auto language = language_for_system(*system)) return *language;
    return Language{};
}

Language current_language() {
    if (!cached) cached = decide_language();
    return *cached;
}

void set_language(Language language) {
    // The cache changes before the write, so the window follows the choice even when the file
    // cannot be written.
    cached = language;
    const fs::path base = base_folder();
    (void)platform::create_folders(base);
    (void)write_file_atomic(base / home_names::language_file, language_code(language));
}

}  // namespace palmshore
