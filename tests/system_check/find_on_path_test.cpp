// Finding programs on the PATH and the dotnet host, with the test's own PATH.
#include "system_check/find_on_path.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/program_search.h"
#include "scoped_env.h"
#include "support/temp_dir.h"
#include "system_check/dotnet.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_text;

// True when any of the platform's standard dotnet locations exists, so a test that needs dotnet to
// be missing can skip instead of failing on a machine where it is installed.
bool system_dotnet_installed() {
    for (const fs::path& path : platform::standard_dotnet_locations())
        if (fs::exists(path)) return true;
    return false;
}

// Each row sets PATH to a colon-joined list of the folders built here and checks which path, if
// any, comes back for the plain program name. Folders are tried in PATH order, and within one
// folder the plain name is tried before the name with .exe appended.
TEST(FindOnPath, FoldersInOrderPlainNameBeforeExe) {
    TempDir temp;
    fs::create_directories(temp / "a" / "dotnet");  // a folder never counts
    write_text(temp / "b" / "dotnet.exe", "");
    write_text(temp / "c" / "dotnet", "");
    write_text(temp / "d" / "dotnet", "");
    write_text(temp / "d" / "dotnet.exe", "");
    fs::create_directories(temp / "e");
    write_text(temp / "real", "");
    fs::create_symlink(temp / "real", temp / "e" / "dotnet");
    fs::create_symlink(temp / "nowhere", temp / "e" / "tool");  // a dangling link is no program
    write_text(temp / "e" / "tool.exe", "");

    struct Case {
        const char* name;
        std::string path_variable;
        std::string program;
        std::optional<fs::path> found;
    };
    // Turns a folder name under the temporary folder into the text that goes into PATH.
    auto in = [&](const char* folder) { return (temp / folder).string(); };
    const Case cases[] = {
        {"a folder named like the program is skipped", in("a") + ":" + in("b"), "dotnet", temp / "b" / "dotnet.exe"},
        {"an earlier folder's .exe beats a later plain name", in("b") + ":" + in("c"), "dotnet",
         temp / "b" / "dotnet.exe"},
        {"the plain name first within a folder", in("d"), "dotnet", temp / "d" / "dotnet"},
        {"a link to a file counts", in("e"), "dotnet", temp / "e" / "dotnet"},
        {"a dangling link is skipped", in("e"), "tool", temp / "e" / "tool.exe"},
        {"empty entries are skipped", "::" + in("c") + ":", "dotnet", temp / "c" / "dotnet"},
        {"no folder has it", in("a") + ":" + in("e"), "cmake", std::nullopt},
        {"an empty PATH", "", "dotnet", std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A new ScopedEnv for each row, so each row's PATH is set for that row alone.
        ScopedEnv env;
        env.set("PATH", row.path_variable);
        EXPECT_EQ(find_on_path(row.program), row.found);
    }
}

// The current folder holds a dotnet and so does its bin subfolder. Even so, an empty entry, a dot
// and a relative folder must all be ignored, so nothing is found.
TEST(FindOnPath, EmptyAndRelativeEntriesNeverMeanTheCurrentFolder) {
    TempDir temp;
    write_text(temp / "dotnet", "");
    write_text(temp / "bin" / "dotnet", "");
    fs::path before = fs::current_path();
    fs::current_path(temp.path());
    ScopedEnv env;
    env.set("PATH", ":.:bin");
    auto found = find_on_path("dotnet");
    // The current folder is put back before the check, so a failed expectation cannot leave later
    // tests running in the temporary folder.
    fs::current_path(before);
    EXPECT_EQ(found, std::nullopt);
}

TEST(FindOnPath, NoPathVariableFindsNothing) {
    ScopedEnv env;
    env.set("PATH", std::nullopt);
    EXPECT_EQ(find_on_path("sh"), std::nullopt);
}

TEST(FindDotnet, PrefersThePathAndTellsWhereToGetIt) {
    TempDir temp;
    write_text(temp / "bin" / "dotnet.exe", "");
    fs::create_directories(temp / "empty");
    ScopedEnv env;
    env.set("PATH", (temp / "bin").string());
    EXPECT_EQ(find_dotnet(), temp / "bin" / "dotnet.exe");

    // With no dotnet on PATH, a system-wide install would still be found, so the missing case can
    // only be checked on a machine where none exists.
    if (system_dotnet_installed()) GTEST_SKIP() << "a system-wide .NET install is found without the PATH";
    env.set("PATH", (temp / "empty").string());
    auto missing = find_dotnet();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(),
              "The translator needs the .NET runtime (8 or newer), which was not found. Install it from "
              "https://dotnet.microsoft.com/download and retry.");
}

}  // namespace
}  // namespace palmshore
