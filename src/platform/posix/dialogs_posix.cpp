// POSIX side of platform/dialogs.h: the desktop's dialogs through zenity, which GNOME ships and
// every other desktop can install; the launcher links no toolkit of its own for them.
#include "platform/dialogs.h"

#include <unistd.h>

#include <chrono>

#include "platform/child_output.h"
#include "platform/program_search.h"

namespace palmshore::platform {
namespace {

std::optional<std::filesystem::path> find_zenity() {
    for (const auto& folder : path_folders()) {
        auto candidate = folder / "zenity";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// GTK matches patterns case-sensitively; a dump named GAME.ISO must still be listed.
std::string any_case_pattern(const std::string& extension) {
    std::string pattern = "*.";
    for (char c : extension) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter) {
            pattern += c;
            continue;
        }
        char lower = static_cast<char>(c | 0x20);
        pattern += {'[', lower, static_cast<char>(lower & ~0x20), ']'};
    }
    return pattern;
}

DialogResult run_zenity(std::vector<std::string> arguments) {
    auto zenity = find_zenity();
    if (!zenity) return std::unexpected(std::string("zenity is not installed (install the zenity package)"));
    // The user may leave the dialog open for as long as they like.
    OutputLimits limits{.time_limit = std::chrono::hours(24 * 365), .max_bytes = 64 * 1024};
    auto output = run_for_output(*zenity, arguments, limits);
    if (!output) return std::unexpected("zenity could not run: " + output.error().message());
    // zenity prints the choice and a line end; a closed or cancelled dialog prints nothing.
    std::string path = *output;
    if (!path.empty() && path.back() == '\n') path.pop_back();
    if (path.empty()) return std::optional<std::filesystem::path>();
    return std::optional<std::filesystem::path>(std::filesystem::path(path));
}

}  // namespace

DialogResult choose_file(const std::string& title, std::span<const FileFilter> filters) {
    std::vector<std::string> arguments{"--file-selection", "--title=" + title};
    for (const FileFilter& filter : filters) {
        std::string spec = filter.name + " |";
        if (filter.extensions.empty()) spec += " *";
        for (const std::string& extension : filter.extensions) spec += " " + any_case_pattern(extension);
        arguments.push_back("--file-filter=" + spec);
    }
    return run_zenity(std::move(arguments));
}

DialogResult choose_folder(const std::string& title) {
    return run_zenity({"--file-selection", "--directory", "--title=" + title});
}

}  // namespace palmshore::platform
