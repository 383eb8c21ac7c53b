// The build tools' places and the PATH their children run with.
#include <gtest/gtest.h>

#include "pipeline/build_tools.h"
#include "platform/build_path.h"
#include "support/temp_dir.h"
#include "../system_check/scoped_env.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;

std::optional<std::string> path_variable(const platform::ChildCommand& command) {
    std::optional<std::string> value;
    for (const auto& [name, set] : command.environment)
        if (name == "PATH") value = set;
    return value;
}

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
        BuildTools tools{row.compilers, row.cmake, "ninja", "/deps"};
        const auto command = tool_command(tools.cmake, tools);
        EXPECT_EQ(command.program, fs::path(row.cmake));
        EXPECT_EQ(path_variable(command), row.path);
        EXPECT_TRUE(command.arguments.empty());
        EXPECT_TRUE(command.working_dir.empty());
    }
}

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
    EXPECT_EQ(forward_slashes(fs::path("")), "");
}

}  // namespace
}  // namespace palmshore
