// check-pc on Windows: its first item is Windows itself, with the true version that RtlGetVersion
// reports (a compatibility shim cannot lower it).
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

#include <fmt/format.h>

#include "win_process.h"
#include "wine.h"

namespace palmshore::testing {
namespace {

// The expected build comes from RtlGetVersion, looked up by name in ntdll.dll and called here; a
// return of 0 means it succeeded.
TEST(CheckPc, FirstItemIsWindowsWithItsTrueBuild) {
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    auto get_version = reinterpret_cast<GetVersion>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    ASSERT_NE(get_version, nullptr);
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_EQ(get_version(&version), 0);

    TempFolder dir;
    // LOCALAPPDATA points into the temporary folder so the launcher leaves nothing in the user's
    // real one. PATH holds only that folder, so no program on the real PATH is found.
    ProcessRun run = run_process(PALMSHORE_LAUNCHER_EXE, {L"check-pc"},
                                 {{L"LOCALAPPDATA", (dir / L"appdata").wstring()}, {L"PATH", dir.path().wstring()}});
    ASSERT_EQ(run.status, 0) << run.err;
    // Only the first output line is examined, because Windows must be the first item.
    const std::string first_line = run.out.substr(0, run.out.find('\n'));
    EXPECT_NE(first_line.find("] Windows "), std::string::npos) << run.out;
    EXPECT_NE(first_line.find(fmt::format("build {}", version.dwBuildNumber)), std::string::npos) << run.out;
}

// The setting as Windows keeps it; a test sets it only in Wine's registry, never a real PC's.
class SmartAppControlSetting {
public:
    // Creates the Policy key if it is missing, opened only for setting values. If that fails, key_
    // stays null and set returns false.
    SmartAppControlSetting() {
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\CI\\Policy", 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key_, nullptr);
    }
    // Deletes the value so the next run starts with no setting, which is the nullopt case.
    ~SmartAppControlSetting() {
        if (key_ == nullptr) return;
        RegDeleteValueW(key_, L"VerifiedAndReputablePolicyState");
        RegCloseKey(key_);
    }
    bool set(DWORD state) {
        return key_ != nullptr && RegSetValueExW(key_, L"VerifiedAndReputablePolicyState", 0, REG_DWORD,
                                                 reinterpret_cast<const BYTE*>(&state), sizeof state) == ERROR_SUCCESS;
    }

private:
    HKEY key_ = nullptr;
};

// The rows run in order against one key. The first row sets nothing, so a missing value must read
// as Off, the same line as 0. Each later row overwrites the value before the launcher runs.
TEST(CheckPc, SmartAppControlIsReadFromTheRegistry) {
    if (!running_under_wine()) GTEST_SKIP() << "Changes Smart App Control's setting, which only Wine's registry may have";
    SmartAppControlSetting setting;
    const struct {
        std::optional<DWORD> state;
        const char* line;
    } rows[] = {
        {std::nullopt, "[ok  ] Smart App Control Off"},
        {0, "[ok  ] Smart App Control Off"},
        {1, "[FAIL] Smart App Control On: it blocks the compiler that the build downloads, so the game cannot be "
            "built while it is on"},
        {2, "[ok  ] Smart App Control Evaluation: it blocks nothing now, but Windows may turn it on later"},
    };
    TempFolder dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        if (row.state) {
            ASSERT_TRUE(setting.set(*row.state));
        }
        ProcessRun run = run_process(PALMSHORE_LAUNCHER_EXE, {L"check-pc"},
                                     {{L"LOCALAPPDATA", (dir / L"appdata").wstring()}, {L"PATH", dir.path().wstring()}});
        EXPECT_EQ(run.status, 0) << run.err;
        // Carriage returns are removed so the expected line can be matched with a plain "\n".
        std::erase(run.out, '\r');
        EXPECT_NE(run.out.find(std::string(row.line) + "\n"), std::string::npos) << run.out;
    }
}

}  // namespace
}  // namespace palmshore::testing
