#include "download/source_checkout.h"

#include <string_view>

#include "download/source_package_pin.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace palmshore {
namespace fs = std::filesystem;

namespace {

bool is_entry_of_type(const fs::path& path, fs::file_type type) {
    std::error_code error;
    return fs::symlink_status(path, error).type() == type && !platform::is_link(path);
}

std::optional<fs::path> first_checkout_upwards(fs::path folder) {
    while (!folder.empty()) {
        if (is_source_checkout(folder)) return folder;
        fs::path parent = folder.parent_path();
        if (parent == folder) break;
        folder = parent;
    }
    return std::nullopt;
}

}  // namespace

bool is_development_build() {
    return compiled_source_sha256().find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool is_source_checkout(const fs::path& folder) {
    return is_entry_of_type(folder / "runtime" / "CMakeLists.txt", fs::file_type::regular) &&
           is_entry_of_type(folder / "projects" / "lagoon" / "manifest.yml", fs::file_type::regular) &&
           is_entry_of_type(folder / "translator" / "src" / "Translator.Cli", fs::file_type::directory);
}

std::optional<fs::path> find_checkout(const std::optional<fs::path>& workspace) {
    if (workspace) {
        if (!is_source_checkout(*workspace)) return std::nullopt;
        std::error_code error;
        fs::path canonical = fs::canonical(*workspace, error);
        return error ? *workspace : canonical;
    }
    if (!is_development_build()) return std::nullopt;
    if (auto program = platform::own_executable_path()) {
        if (auto found = first_checkout_upwards(program->parent_path())) return found;
    }
    std::error_code error;
    fs::path current = fs::current_path(error);
    if (error) return std::nullopt;
    return first_checkout_upwards(current);
}

}  // namespace palmshore
