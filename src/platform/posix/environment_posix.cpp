// POSIX side of platform/environment.h.
#include "platform/environment.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace palmshore::platform {

std::vector<std::string> process_arguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

std::optional<std::string> environment_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::filesystem::path local_app_data() {
    for (const char* name : {"LOCALAPPDATA", "XDG_DATA_HOME"}) {
        if (auto value = environment_variable(name); value && !value->empty()) return *value;
    }
    if (auto home = environment_variable("HOME"); home && !home->empty())
        return std::filesystem::path(*home) / ".local" / "share";
    return {};
}

std::optional<std::filesystem::path> own_executable_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return path;
}

}  // namespace palmshore::platform
