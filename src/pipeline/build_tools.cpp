#include "pipeline/build_tools.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

#include "data_folder/home.h"
#include "platform/build_path.h"
#include "platform/environment.h"
#include "platform/folders.h"
#include "system_check/find_on_path.h"
#include "util/path_text.h"

namespace palmshore {
namespace fs = std::filesystem;

BuildTools resolve_build_tools(const BuildRequest& request) {
    if (!request.dev_toolchain) {
        const fs::path toolchain = request.home.path / home_names::toolchain;
        return {toolchain / "llvm-mingw/bin", toolchain / "cmake/bin/cmake.exe", toolchain / "ninja/ninja.exe",
                toolchain / home_names::deps};
    }
    BuildTools tools;
    tools.compiler_bin = request.source_dir / "toolchain/llvm-mingw/bin";
    tools.deps = request.source_dir / "Dependencies";
    tools.cmake = find_on_path("cmake").value_or("cmake");
    // The checkout's own Ninja wins over one on PATH: it is the one its compilers were tested with.
    const fs::path own_ninja = tools.compiler_bin / "ninja.exe";
    if (platform::target_kind(own_ninja) == platform::EntryKind::file)
        tools.ninja = own_ninja;
    else
        tools.ninja = find_on_path("ninja").value_or("ninja");
    return tools;
}

std::vector<fs::path> tool_path_entries(const BuildTools& tools) {
    std::vector<fs::path> entries{tools.compiler_bin, tools.cmake.parent_path()};
    for (auto& folder : platform::system_program_folders()) entries.push_back(std::move(folder));
    return entries;
}

namespace {

// The variables through which a user's environment would steer the build. None of them is in the
// configure fingerprint, so a value set for other work (a cross toolchain file, debug flags, a
// status format for a terminal) would change the game's build behind the launcher's back, or
// silence the step lines its progress comes from:
//   - CMake takes a CMAKE_* variable as the default of the setting of that name
//     (CMAKE_TOOLCHAIN_FILE, CMAKE_GENERATOR*, CMAKE_BUILD_TYPE, CMAKE_<LANG>_COMPILER_LAUNCHER...),
//     and on a fresh configure CC, CXX, RC and the *FLAGS as the compilers and their flags;
//   - GCC and clang read include and library folders from CPATH, C_INCLUDE_PATH,
//     CPLUS_INCLUDE_PATH and LIBRARY_PATH, clang edits its own command line by
//     CCC_OVERRIDE_OPTIONS;
//   - the MSVC-style tools read INCLUDE, LIB, LIBPATH, and extra options from CL, _CL_, LINK, _LINK_;
//   - MAKEFLAGS reaches any make that a dependency's build starts.
// Names are compared without regard to ASCII case, as Windows looks variables up; on POSIX a
// lower-case twin goes too, which nothing in the build reads.
constexpr std::string_view build_variable_prefix = "CMAKE_";
constexpr auto build_variables = std::to_array<std::string_view>({
    "CC", "CXX", "RC", "CFLAGS", "CXXFLAGS", "CPPFLAGS", "LDFLAGS", "RCFLAGS",
    "CPATH", "C_INCLUDE_PATH", "CPLUS_INCLUDE_PATH", "LIBRARY_PATH", "CCC_OVERRIDE_OPTIONS",
    "INCLUDE", "LIB", "LIBPATH", "CL", "_CL_", "LINK", "_LINK_",
    "MAKEFLAGS"});

// Ninja's own default, and the form the step counter reads; the user's NINJA_STATUS is replaced.
constexpr std::string_view ninja_status = "[%f/%t] ";

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return ascii_upper(x) == ascii_upper(y); });
}

}  // namespace

bool steers_the_build(std::string_view name) {
    if (name.size() > build_variable_prefix.size() &&
        same_ignoring_case(name.substr(0, build_variable_prefix.size()), build_variable_prefix))
        return true;
    return std::ranges::any_of(build_variables, [&](std::string_view known) { return same_ignoring_case(name, known); });
}

platform::ChildCommand tool_command(const fs::path& program, const BuildTools& tools) {
    platform::ChildCommand command;
    command.program = program;
    for (std::string& name : platform::environment_variable_names())
        if (steers_the_build(name)) command.environment.emplace_back(std::move(name), std::nullopt);
    command.environment.emplace_back("NINJA_STATUS", std::string(ninja_status));
    if (auto path = platform::join_path_list(tool_path_entries(tools))) command.environment.emplace_back("PATH", *path);
    return command;
}

std::string forward_slashes(const fs::path& path) {
    std::string text = path_text(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

}  // namespace palmshore
