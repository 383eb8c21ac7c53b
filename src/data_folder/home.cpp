/*
 * Decides which folder is the home and where the fixed files live. resolve_home prefers an
 * explicit folder, then the path saved by remember_home in the base folder, then the base folder
 * itself. remember_home and write_portable_marker write their files atomically. game_config_path
 * places Config.toml under the home only for a portable home, and otherwise in the base folder.
 */
#include "data_folder/home.h"

#include "platform/environment.h"
#include "platform/folders.h"
#include "platform/input_file.h"
#include "platform/utf8.h"
#include "util/file_ops.h"
#include "util/path_text.h"

namespace palmshore {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> remembered_home() {
    // A path is at most 32,767 UTF-16 units, three bytes each at most in UTF-8: anything larger
    // is no path.
    auto text = platform::read_whole_file(base_folder() / home_names::location_file, 3 * 32'767 + 16);
    if (!text) return std::nullopt;
    std::string value = std::move(*text);
    const char* blanks = " \t\r\n\f\v";
    auto first = value.find_first_not_of(blanks);
    // A file holding only blanks remembers nothing.
    if (first == std::string::npos) return std::nullopt;
    // Trims blanks from both ends, so "  C:\Games\r\n" becomes "C:\Games".
    value = value.substr(first, value.find_last_not_of(blanks) - first + 1);
    // A file saved by hand in another encoding names some other folder once repaired; the default
    // is the better guess.
    if (!platform::is_valid_utf8(value)) return std::nullopt;
    fs::path path = text_path(value);
    // A relative path would depend on the current folder, so it gives the default instead.
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

}  // namespace

fs::path base_folder() {
    fs::path root = platform::local_app_data();
    // With no application data folder, the base folder is relative to the current folder;
    // resolve_home then makes it absolute.
    if (root.empty()) root = ".";
    return root / "PalmshoreNative";
}

Home resolve_home(const std::optional<std::string>& home, bool portable) {
    fs::path path;
    if (home) {
        path = text_path(*home);
    } else if (auto remembered = remembered_home()) {
        path = *remembered;
    } else {
        path = base_folder();
    }
    // The explicit and remembered paths are made absolute too; a remembered one already is, since
    // relative ones are refused.
    return Home{lexically_absolute(path), portable};
}

Status remember_home(const Home& home) {
    const fs::path base = base_folder();
    if (auto error = platform::create_folders(base))
        return fail("Cannot remember the data folder: " + cannot("create", base, error));
    const fs::path location = base / home_names::location_file;
    // Removing the location file is best effort: a failed removal is ignored and the call still
    // succeeds.
    if (same_path(home.path, lexically_absolute(base))) {
        (void)remove_path(location);
        return {};
    }
    if (auto written = write_file_atomic(location, path_text(home.path)); !written)
        return fail("Cannot remember the data folder: " + written.error());
    return {};
}

Status write_portable_marker(const Home& home) {
    if (!home.portable) return {};
    if (auto error = platform::create_folders(home.path)) return fail(error.message());
    auto written = write_file_atomic(home.path / home_names::portable_marker,
                                     "Palmshore Native portable install: the game keeps its settings and saves in "
                                     "UserData\\.\n");
    if (!written) return fail("Cannot write the portable marker: " + written.error());
    return {};
}

fs::path game_config_path(const Home& home) {
    // A portable home keeps the game's settings under UserData; every other home shares the base
    // folder's Config.toml.
    if (home.portable) return home.path / home_names::user_data / home_names::config;
    return base_folder() / home_names::config;
}

fs::path installed_game_path(const Home& home) { return home.path / home_names::game / home_names::game_program; }

}  // namespace palmshore
