// check-pc on Windows: its first item is Windows itself, with the true version that RtlGetVersion
// reports (a compatibility shim cannot lower it).
#include <gtest/gtest.h>

#include <windows.h>

#include <fmt/format.h>

#include "win_process.h"

namespace palmshore::testing {
namespace {

TEST(CheckPc, FirstItemIsWindowsWithItsTrueBuild) {
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    auto get_version = reinterpret_cast<GetVersion>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    ASSERT_NE(get_version, nullptr);
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_EQ(get_version(&version), 0);

    TempFolder dir;
    ProcessRun run = run_process(PALMSHORE_LAUNCHER_EXE, {L"check-pc"},
                                 {{L"LOCALAPPDATA", (dir / L"appdata").wstring()}, {L"PATH", dir.path().wstring()}});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string first_line = run.out.substr(0, run.out.find('\n'));
    EXPECT_NE(first_line.find("] Windows "), std::string::npos) << run.out;
    EXPECT_NE(first_line.find(fmt::format("build {}", version.dwBuildNumber)), std::string::npos) << run.out;
}

}  // namespace
}  // namespace palmshore::testing
