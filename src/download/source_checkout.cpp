/*
 * Tells a development build from a release one and finds a checkout by requiring three real marker
 * entries. find_checkout accepts only the given workspace when there is one; without one, and only
 * in a development build, first_checkout_upwards walks from the executable's folder up to the
 * root, then from the current folder, and returns the first folder that passes is_source_checkout.
 */
#include "download/source_checkout.h"

#include <string_view>

#include "download/source_package_pin.h"
#include "platform/environment.h"
#include "platform/folders.h"

namespace palmshore {
namespace fs = std::filesystem;

namespace {

// Links do not count: a checkout is made of real files and folders.
bool is_entry_of_kind(const fs::path& path, platform::EntryKind kind) { return platform::entry_kind(path) == kind; }

// Stops at a root, whose parent is itself, or when a relative path runs out: the parent of "a" is
// empty.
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
    // A digest that is empty or holds only blanks counts as no pin.
    return compiled_source_sha256().find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool is_source_checkout(const fs::path& folder) {
    return is_entry_of_kind(folder / "runtime" / "CMakeLists.txt", platform::EntryKind::file) &&
           is_entry_of_kind(folder / "projects" / "lagoon" / "manifest.yml", platform::EntryKind::file) &&
           is_entry_of_kind(folder / "translator" / "src" / "Translator.Cli", platform::EntryKind::folder);
}

std::optional<fs::path> find_checkout(const std::optional<fs::path>& workspace) {
    if (workspace) {
        if (!is_source_checkout(*workspace)) return std::nullopt;
        auto resolved = platform::resolved_path(*workspace);
        // When the path cannot be resolved, it is returned as given.
        return resolved ? *resolved : *workspace;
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
