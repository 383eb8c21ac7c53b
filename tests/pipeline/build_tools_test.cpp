// The build tools' places and the PATH their children run with.
#include <gtest/gtest.h>

#include <algorithm>

#include "pipeline/build_tools.h"
#include "platform/build_path.h"
#include "support/temp_dir.h"
#include "../system_check/scoped_env.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;

// Gives the last change to PATH in the command's environment; no change and a removal (an empty
// value) both give nothing.
std::optional<std::string> path_variable(const platform::ChildCommand& command) {
    std::optional<std::string> value;
    for (const auto& [name, set] : command.environment)
        if (name == "PATH") value = set;
    return value;
}

// Without the developer toolchain, all four tools lie under the home's toolchain folder and the
// source folder plays no part.
TEST(BuildTools, PinnedToolsLieInTheHomesToolchainFolder) {
    BuildRequest request;
    request.home.path = "/data/home";
    request.source_dir = "/data/home/source";
    const BuildTools tools = resolve_build_tools(request);
    EXPECT_EQ(tools.compiler_bin, fs::path("/data/home/toolchain/llvm-mingw/bin"));
    EXPECT_EQ(tools.cmake, fs::path("/data/home/toolchain/cmake/bin/cmake.exe"));
    EXPECT_EQ(tools.ninja, fs::path("/data/home/toolchain/ninja/ninja.exe"));
    EXPECT_EQ(tools.deps, fs::path("/data/home/toolchain/deps"));
}

TEST(BuildTools, DevToolchainTakesTheCheckoutsCompilersAndThePathsCMake) {
    testing::TempDir dir;
    testing::write_text(dir / "path/cmake", "");
    testing::write_text(dir / "path/ninja", "");
    // Only the cmake file gets the owner execute bit; the ninja file is left as written.
    fs::permissions(dir / "path/cmake", fs::perms::owner_exec, fs::perm_options::add);
    testing::ScopedEnv env;
    env.set("PATH", (dir / "path").string());
    BuildRequest request;
    request.home.path = dir / "home";
    request.source_dir = dir / "checkout";
    request.dev_toolchain = true;

    BuildTools tools = resolve_build_tools(request);
    EXPECT_EQ(tools.compiler_bin, dir / "checkout/toolchain/llvm-mingw/bin");
    EXPECT_EQ(tools.deps, dir / "checkout/Dependencies");
    EXPECT_EQ(tools.cmake, dir / "path/cmake");
    EXPECT_EQ(tools.ninja, dir / "path/ninja");

    // The checkout's own Ninja wins over the one on PATH.
    testing::write_text(dir / "checkout/toolchain/llvm-mingw/bin/ninja.exe", "");
    EXPECT_EQ(resolve_build_tools(request).ninja, dir / "checkout/toolchain/llvm-mingw/bin/ninja.exe");

    // Nothing on PATH: the bare names, left for stage 0 to report.
    env.set("PATH", (dir / "empty").string());
    fs::remove(dir / "checkout/toolchain/llvm-mingw/bin/ninja.exe");
    tools = resolve_build_tools(request);
    EXPECT_EQ(tools.cmake, fs::path("cmake"));
    EXPECT_EQ(tools.ninja, fs::path("ninja"));
}

// PATH is the compiler folder, then cmake's parent folder, then the system folders:
// "/h/toolchain/cmake/bin/cmake.exe" contributes "/h/toolchain/cmake/bin". A ";" inside a folder
// name is allowed, but a ":" cannot be written in a PATH, so the command then leaves PATH
// unchanged.
TEST(BuildTools, ToolPathHoldsTheCompilersCMakesFolderAndTheSystemFoldersOnly) {
    struct Row {
        std::string compilers;
        std::string cmake;
        std::optional<std::string> path;  // nothing: the launcher's PATH is kept
    };
    const std::vector<Row> rows{
        {"/h/toolchain/llvm-mingw/bin", "/h/toolchain/cmake/bin/cmake.exe",
         "/h/toolchain/llvm-mingw/bin:/h/toolchain/cmake/bin:/usr/bin:/bin"},
        // A bare cmake has no folder: an empty entry.
        {"/c/toolchain/llvm-mingw/bin", "cmake", "/c/toolchain/llvm-mingw/bin::/usr/bin:/bin"},
        {"/a;b/llvm-mingw/bin", "/usr/local/bin/cmake", "/a;b/llvm-mingw/bin:/usr/local/bin:/usr/bin:/bin"},
        // POSIX PATH cannot hold a ":" inside a folder name.
        {"/a:b/llvm-mingw/bin", "/usr/bin/cmake", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.compilers);
        // The fields are given in the order compiler folder, cmake, ninja, deps.
        BuildTools tools{row.compilers, row.cmake, "ninja", "/deps"};
        const auto command = tool_command(tools.cmake, tools);
        EXPECT_EQ(command.program, fs::path(row.cmake));
        EXPECT_EQ(path_variable(command), row.path);
        EXPECT_TRUE(command.arguments.empty());
        EXPECT_TRUE(command.working_dir.empty());
    }
}

// A developer's own settings (a cross toolchain file, debug flags, a terminal's status format) must
// never reach the game's build: none of them is in the configure fingerprint.
TEST(BuildTools, ToolCommandsDropTheVariablesThatSteerTheBuild) {
    // Each row pairs a variable with whether it must be removed. "cmake_prefix_path" and "Include"
    // require names to match regardless of case, while "CMAKE", "CMAKE_" and "CCACHE_DIR" show
    // that a shared prefix alone does not count.
    const std::vector<std::pair<std::string, bool>> rows{
        {"CMAKE_TOOLCHAIN_FILE", true}, {"CMAKE_GENERATOR_PLATFORM", true}, {"CMAKE_BUILD_TYPE", true},
        {"CMAKE_CXX_COMPILER_LAUNCHER", true}, {"cmake_prefix_path", true}, {"CC", true}, {"CXX", true},
        {"CFLAGS", true}, {"CXXFLAGS", true}, {"CPPFLAGS", true}, {"LDFLAGS", true}, {"CPATH", true},
        {"C_INCLUDE_PATH", true}, {"CPLUS_INCLUDE_PATH", true}, {"LIBRARY_PATH", true}, {"INCLUDE", true},
        {"LIB", true}, {"LIBPATH", true}, {"CL", true}, {"_CL_", true}, {"MAKEFLAGS", true}, {"Include", true},
        // Not the build's: kept.
        {"CMAKE", false}, {"CMAKE_", false}, {"CCACHE_DIR", false}, {"LIBS_HOME", false}, {"HOME", false},
        {"NINJA_STATUS", false}, {"PALMSHORE_RELEASES", false}};
    testing::ScopedEnv env;
    for (const auto& [name, steers] : rows) env.set(name, "user value");
    const auto command = tool_command("/t/cmake/bin/cmake.exe", BuildTools{"/t/bin", "/t/cmake/bin/cmake.exe", "ninja", "/d"});
    for (const auto& [name, steers] : rows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(steers_the_build(name), steers);
        // A removal is an entry whose value is empty, and each steering name must be removed
        // exactly once.
        const bool removed = std::ranges::count(command.environment,
                                                std::pair<std::string, std::optional<std::string>>{name, std::nullopt}) == 1;
        EXPECT_EQ(removed, steers);
    }
    // The user's NINJA_STATUS gives way to the form the step counter reads.
    const auto status = std::ranges::find_if(command.environment, [](const auto& change) { return change.first == "NINJA_STATUS"; });
    ASSERT_NE(status, command.environment.end());
    // %f and %t are Ninja's finished and total edge counts, which the step counter parses from
    // each status line.
    EXPECT_EQ(status->second, "[%f/%t] ");
}

// An empty list joins to "", an empty entry is kept between colons, a quote is kept as it is, and
// any entry holding ":" makes the whole join fail.
TEST(BuildTools, PathListsAreJoinedByTheSystemsRules) {
    EXPECT_EQ(platform::system_program_folders(), (std::vector<fs::path>{"/usr/bin", "/bin"}));
    EXPECT_EQ(platform::join_path_list({}), "");
    EXPECT_EQ(platform::join_path_list({"/a", "", "/b"}), "/a::/b");
    EXPECT_EQ(platform::join_path_list({"/a\"b"}), "/a\"b");
    EXPECT_EQ(platform::join_path_list({"/a", "/x:y"}), std::nullopt);
}

TEST(BuildTools, ForwardSlashesTurnEveryBackslash) {
    EXPECT_EQ(forward_slashes(fs::path("C:\\Users\\A\\Data\\build\\native")), "C:/Users/A/Data/build/native");
    EXPECT_EQ(forward_slashes(fs::path("/home/a/toolchain/llvm-mingw/bin")), "/home/a/toolchain/llvm-mingw/bin");
    // An empty path gives an empty string.
    EXPECT_EQ(forward_slashes(fs::path("")), "");
}

}  // namespace
}  // namespace palmshore
