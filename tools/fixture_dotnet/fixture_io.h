// What every part of the test dotnet shares: bounded file reads, writes that leave an unchanged
// file alone (so Ninja does not rebuild it), the environment, and the test's hooks.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fixture {

// A failure that ends the program: its message goes to standard error, its code is the exit code.
struct Failure : std::runtime_error {
    Failure(int code, const std::string& message) : std::runtime_error(message), exit_code(code) {}
    int exit_code;
};

std::string read_file(const std::filesystem::path& file, std::size_t limit);
void write_if_changed(const std::filesystem::path& file, std::string_view content);
std::optional<std::string> env(const char* name);

// The test's hooks, all optional:
//   PALMSHORE_FIXTURE_DOTNET_LOG   a file that gets one line per start: the working folder and
//                                  the arguments, separated by tabs
//   PALMSHORE_FIXTURE_DOTNET_FAIL  a step name (build, translate-recursive, generate-data-init,
//                                  emit-build-shards) that fails with exit code 3
//   PALMSHORE_FIXTURE_DOTNET_HANG  a step name that prints "hanging" and waits (at most 10
//                                  minutes) until it is killed
void log_start(const std::vector<std::string>& arguments);
void run_hooks(std::string_view step);

std::string forward_slashes(const std::filesystem::path& path);

}  // namespace fixture
