// A program to start, as the build prepares it: what runs, with which arguments, where, and with
// which changes to the launcher's own environment.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace palmshore::platform {

struct ChildCommand {
    // A path, or a bare name that the system looks up on the PATH the child gets.
    std::filesystem::path program;
    // UTF-8; passed as separate arguments, never through a shell.
    std::vector<std::string> arguments;
    // Empty: the launcher's current folder.
    std::filesystem::path working_dir;
    // Changes to the launcher's environment, applied in order: a value sets the variable, nothing
    // removes it. Every other variable is inherited unchanged.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
};

}  // namespace palmshore::platform
