// POSIX side of platform/environment.h.
#include "platform/environment.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "platform/utf8.h"

namespace palmshore::platform {

// The first entry of argv, the program's own name, is skipped; each later one is copied as its
// bytes with no UTF-8 check. For example, argc 3 gives two strings.
std::vector<std::string> process_arguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

std::optional<std::string> environment_variable(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and one whose value is not valid UTF-8 both give nullopt, so a caller
    // cannot tell them apart; a set but empty value comes back as an empty string.
    if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

std::vector<std::string> environment_variable_names() {
    std::vector<std::string> names;
    // Names come in the order of the process's environment array; an entry with no '=' or one that
    // starts with '=' is skipped, and "A=1" gives "A".
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        const auto equals = variable.find('=');
        if (equals != std::string_view::npos && equals > 0) names.emplace_back(variable.substr(0, equals));
    }
    return names;
}

// LOCALAPPDATA wins over XDG_DATA_HOME, and an empty value counts as unset. With HOME=/home/u and
// neither set, the result is /home/u/.local/share; with no usable HOME it is an empty path.
std::filesystem::path local_app_data() {
    // Folders are taken as the bytes the system gives: a path need not be UTF-8 to be opened.
    for (const char* name : {"LOCALAPPDATA", "XDG_DATA_HOME"}) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return value;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::filesystem::path(home) / ".local" / "share";
    return {};
}

std::optional<std::filesystem::path> own_executable_path() {
    std::error_code error;
    // /proc/self/exe is the link the system keeps to the running program; any failure to read it
    // gives nullopt.
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return path;
}

}  // namespace palmshore::platform
