// The launcher's job object and its children: what a user sees is no console window popping up
// for a helper, and no build tool left running after the launcher was ended from the task manager.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/child_output.h"
#include "win_process.h"

namespace palmshore::testing {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path launcher = PALMSHORE_LAUNCHER_EXE;
const fs::path fixture = CHILD_FIXTURE_EXE;

TEST(LauncherJob, EveryChildEndsWhenTheLauncherIsKilled) {
    TempFolder dir;
    // check-pc asks dotnet for its runtimes; this dotnet starts a child of its own and hangs.
    fs::copy_file(fixture, dir / L"dotnet.exe");
    Process launcher_process(launcher, {L"check-pc"},
                             {.env = {{L"PATH", dir.path().wstring()},
                                      {L"PALMSHORE_FIXTURE_DIR", dir.path().wstring()},
                                      {L"LOCALAPPDATA", (dir / L"appdata").wstring()}},
                              .output_folder = dir.path()});
    const DWORD child = wait_for_pid_file(dir / L"dotnet.pid", 90s);
    const DWORD grandchild = wait_for_pid_file(dir / L"grandchild.pid", 30s);
    ASSERT_NE(child, 0u) << "the launcher never started dotnet";
    ASSERT_NE(grandchild, 0u) << "dotnet never started its child";
    ASSERT_FALSE(process_ends(child, 0ms));
    ASSERT_FALSE(process_ends(grandchild, 0ms));

    launcher_process.kill();
    EXPECT_TRUE(process_ends(child, 10s)) << "dotnet outlived the launcher";
    EXPECT_TRUE(process_ends(grandchild, 10s)) << "dotnet's child outlived the launcher";
}

TEST(LauncherJob, HelperProgramsGetNoConsoleWindow) {
    const std::string arguments[] = {"console"};
    auto output = platform::run_for_output(fixture, arguments);
    ASSERT_TRUE(output) << output.error().message();
    EXPECT_EQ(*output, "no console window");
}

}  // namespace
}  // namespace palmshore::testing
