#include "data_folder/home.h"

#include <fstream>
#include <sstream>

#include "platform/environment.h"
#include "platform/utf8.h"
#include "util/file_ops.h"
#include "util/path_text.h"

namespace palmshore {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> remembered_home() {
    std::ifstream file(base_folder() / home_names::location_file, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    std::string value = text.str();
    const char* blanks = " \t\r\n\f\v";
    auto first = value.find_first_not_of(blanks);
    if (first == std::string::npos) return std::nullopt;
    value = value.substr(first, value.find_last_not_of(blanks) - first + 1);
    // A file saved by hand in another encoding names some other folder once repaired; the default
    // is the better guess.
    if (!platform::is_valid_utf8(value)) return std::nullopt;
    fs::path path = text_path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

}  // namespace

fs::path base_folder() {
    fs::path root = platform::local_app_data();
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
    return Home{lexically_absolute(path), portable};
}

Status remember_home(const Home& home) {
    const fs::path base = base_folder();
    std::error_code error;
    fs::create_directories(base, error);
    if (error) return fail("Cannot remember the data folder: " + cannot("create", base, error));
    const fs::path location = base / home_names::location_file;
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
    std::error_code error;
    fs::create_directories(home.path, error);
    if (error) return fail(error.message());
    auto written = write_file_atomic(home.path / home_names::portable_marker,
                                     "Palmshore Native portable install: the game keeps its settings and saves in "
                                     "UserData\\.\n");
    if (!written) return fail("Cannot write the portable marker: " + written.error());
    return {};
}

fs::path game_config_path(const Home& home) {
    if (home.portable) return home.path / home_names::user_data / home_names::config;
    return base_folder() / home_names::config;
}

fs::path installed_game_path(const Home& home) { return home.path / home_names::game / home_names::game_program; }

}  // namespace palmshore
