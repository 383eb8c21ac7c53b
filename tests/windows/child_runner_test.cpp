// The build's child runner on Windows: arguments arrive as they were given, the environment
// block merges the launcher's own variables with the build's changes without doubling one that
// differs only in case, the build PATH's entries come back as they went in, and a cancel ends
// the whole tree, as a helper's time limit does. Programs are found only as .exe files in
// absolute PATH folders.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "platform/build_path.h"
#include "platform/child_output.h"
#include "platform/child_process.h"
#include "platform/process_start.h"
#include "platform/windows/delay_load_failure.h"
#include "platform/windows/win_process.h"
#include "platform/windows/win_text.h"
#include "system_check/find_on_path.h"
#include "win_process.h"
#include "wine.h"

namespace palmshore::testing {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path fixture = CHILD_FIXTURE_EXE;

struct Finished {
    std::int32_t status = -1;
    std::string out;
};

// Runs the command through the runner to its end; its error stream stays empty for these modes.
Finished run_child(const platform::ChildCommand& command) {
    auto child = platform::ChildProcess::start(command);
    if (!child) throw std::system_error(child.error().reason, "start");
    platform::PipeReader output = child->take_output();
    Finished finished;
    char buffer[4096];
    while (auto got = output.read(buffer)) {
        if (*got == 0) break;
        finished.out.append(buffer, *got);
    }
    auto status = child->wait_for(60s);
    if (status && *status) finished.status = **status;
    return finished;
}

TEST(ChildRunner, ArgumentsArriveUnchanged) {
    const std::vector<std::string> arguments = {
        "plain",
        "with space",
        "",
        "quote\"inside",
        "\"",
        "\"\"",
        "trailing\\",
        "C:\\Program Files\\",
        "\\\\server\\share\\",
        "back\\\\\"slashes",
        "tab\there",
        "-DCMAKE_C_FLAGS=-O2 -g",
        "Jos\xC3\xA9 \xE2\x80\xA6",
        "ends with space ",
    };
    platform::ChildCommand command{.program = fixture, .arguments = {"print-args"}};
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    Finished finished = run_child(command);
    ASSERT_EQ(finished.status, 0);
    std::vector<std::string> received;
    for (std::size_t start = 0, end; (end = finished.out.find('\0', start)) != std::string::npos; start = end + 1)
        received.push_back(finished.out.substr(start, end - start));
    EXPECT_EQ(received, arguments);
}

// Sets a variable of the test process for the length of one test.
class ScopedVariable {
public:
    ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) { SetEnvironmentVariableW(name, value); }
    ~ScopedVariable() { SetEnvironmentVariableW(name_, nullptr); }

private:
    const wchar_t* name_;
};

TEST(ChildRunner, EnvironmentChangesMergeWithTheLaunchersOwn) {
    // The launcher's PATH, as Windows often spells it; the build sets "PATH".
    wchar_t saved[32768];
    const DWORD saved_length = GetEnvironmentVariableW(L"PATH", saved, 32768);
    SetEnvironmentVariableW(L"PATH", nullptr);
    SetEnvironmentVariableW(L"Path", L"C:\\user\\tools");
    ScopedVariable inherited(L"PALMSHORE_TEST_INHERITED", L"kept");
    ScopedVariable removed(L"PALMSHORE_TEST_REMOVED", L"gone");

    platform::ChildCommand command{.program = fixture, .arguments = {"print-env", "PATH"}};
    command.environment = {{"PATH", "C:\\build\\bin"}, {"PALMSHORE_TEST_REMOVED", std::nullopt}};
    Finished path = run_child(command);
    command.arguments = {"print-env", "PALMSHORE_TEST_INHERITED"};
    Finished kept = run_child(command);
    command.arguments = {"print-env", "PALMSHORE_TEST_REMOVED"};
    Finished gone = run_child(command);

    SetEnvironmentVariableW(L"Path", nullptr);
    if (saved_length > 0 && saved_length < 32768) SetEnvironmentVariableW(L"PATH", saved);
    // One entry, whichever spelling of the name it kept, with the build's value.
    ASSERT_EQ(path.out.size() > 5 ? path.out.substr(5) : path.out, "C:\\build\\bin\n") << path.out;
    EXPECT_EQ(path.out.find('\n'), path.out.size() - 1) << path.out;
    EXPECT_EQ(kept.out, "PALMSHORE_TEST_INHERITED=kept\n");
    EXPECT_EQ(gone.out, "");
}

TEST(ChildRunner, BuildToolsShowNoErrorBoxes) {
    // As the launcher's main does first; a tool then never waits behind "There is no disk in the
    // drive", and one that crashes is ended by its job (create_child_job).
    platform::secure_process_start();
    const unsigned own = GetErrorMode();
    // Only the drive box is off: the launcher's own crashes must reach Windows Error Reporting.
    EXPECT_EQ(own & (SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX), SEM_FAILCRITICALERRORS);
    if (running_under_wine())
        GTEST_SKIP() << "Unverified under Wine: a child inheriting its parent's error mode. Wine starts every "
                        "process with the default mode, and shows no error boxes to hidden programs anyway. "
                        "EachKindOfChildIsCreatedItsOwnWay checks the creation flags that choose it.";
    Finished finished = run_child({.program = fixture, .arguments = {"error-mode"}});
    ASSERT_EQ(finished.status, 0);
    const unsigned mode = static_cast<unsigned>(std::stoul(finished.out));
    EXPECT_EQ(mode & SEM_FAILCRITICALERRORS, SEM_FAILCRITICALERRORS) << mode;
}

TEST(ChildRunner, AMissingSystemFunctionIsNamed) {
    EXPECT_TRUE(platform::windows::delay_load_failure_text("dwmapi.dll", "DwmFlush") ==
                L"Windows is missing dwmapi.dll (DwmFlush); the launcher cannot start.");
}

// The part of the error boxes that Wine can check: how each kind of program is created. A build
// tool keeps the launcher's error mode and gets no console window; the game gets the system's
// default error mode and leaves the launcher's job.
TEST(ChildRunner, EachKindOfChildIsCreatedItsOwnWay) {
    using platform::windows::ChildKind;
    const struct {
        ChildKind kind;
        DWORD present;
        DWORD absent;
    } rows[] = {
        {ChildKind::build_tool, CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT,
         CREATE_DEFAULT_ERROR_MODE | CREATE_BREAKAWAY_FROM_JOB | CREATE_NEW_CONSOLE},
        {ChildKind::taskkill, CREATE_NO_WINDOW, CREATE_DEFAULT_ERROR_MODE | CREATE_NEW_CONSOLE},
        {ChildKind::game, CREATE_DEFAULT_ERROR_MODE | CREATE_BREAKAWAY_FROM_JOB, CREATE_NO_WINDOW | CREATE_SUSPENDED},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.kind));
        const DWORD flags = platform::windows::creation_flags(row.kind);
        EXPECT_EQ(flags & row.present, row.present);
        EXPECT_EQ(flags & row.absent, 0u);
    }
}

TEST(ChildRunner, BuildPathEntriesComeBackAsTheyWentIn) {
    const std::vector<fs::path> folders = {L"C:\\tools\\llvm-mingw\\bin", L"D:\\odd;folder\\cmake\\bin",
                                           L"C:\\Windows\\System32"};
    auto joined = platform::join_path_list(folders);
    ASSERT_TRUE(joined);
    EXPECT_EQ(*joined, "C:\\tools\\llvm-mingw\\bin;\"D:\\odd;folder\\cmake\\bin\";C:\\Windows\\System32");
    const auto split = platform::windows::split_path_list(platform::windows::widen(*joined));
    ASSERT_EQ(split.size(), folders.size());
    for (std::size_t i = 0; i < folders.size(); ++i) EXPECT_EQ(split[i], folders[i].native());
    EXPECT_FALSE(platform::join_path_list({L"C:\\with\"quote"})) << "a quote cannot be written in a PATH entry";

    // A tool named without a folder is found in the quoted entry, as the build's tools are.
    TempFolder dir;
    fs::create_directories(dir / L"odd;folder");
    fs::copy_file(fixture, dir / L"odd;folder" / L"quoted-tool.exe");
    auto path = platform::join_path_list({dir / L"missing", dir / L"odd;folder"});
    ASSERT_TRUE(path);
    Finished finished = run_child({.program = L"quoted-tool", .arguments = {"print-args", "found"},
                                   .environment = {{"PATH", *path}}});
    EXPECT_EQ(finished.out, std::string("found") + '\0');
}

TEST(ChildRunner, CancelEndsATreeOfThree) {
    TempFolder dir;
    auto child = platform::ChildProcess::start(
        {.program = fixture, .arguments = {"tree", "3", platform::windows::narrow(dir.path().native())}});
    ASSERT_TRUE(child) << child.error().reason.message();
    DWORD ids[3];
    for (int depth = 3; depth >= 1; --depth) {
        ids[depth - 1] = wait_for_pid_file(dir / (L"tree-" + std::to_wstring(depth) + L".pid"), 60s);
        ASSERT_NE(ids[depth - 1], 0u) << "level " << depth << " never started";
    }
    EXPECT_FALSE(kill_process_tree(*child));
    for (DWORD id : ids) EXPECT_TRUE(process_ends(id, 10s)) << "process " << id << " outlived the cancel";
}

TEST(ChildRunner, AHelperThatOutlivesItsTimeEndsWithItsTree) {
    TempFolder dir;
    const std::string arguments[] = {"tree", "2", platform::windows::narrow(dir.path().native())};
    // The whole tree is up (each level has written its id) well before the limit, however slowly
    // the machine starts programs; then the limit ends it.
    auto running = std::async(std::launch::async, [&] {
        return platform::run_for_output(fixture, arguments, {.time_limit = 20s});
    });
    DWORD ids[2];
    for (int depth = 1; depth <= 2; ++depth) {
        ids[depth - 1] = wait_for_pid_file(dir / (L"tree-" + std::to_wstring(depth) + L".pid"), 20s);
        ASSERT_NE(ids[depth - 1], 0u) << "level " << depth << " never started";
    }
    auto output = running.get();
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error(), std::make_error_code(std::errc::timed_out));
    for (int depth = 1; depth <= 2; ++depth)
        EXPECT_TRUE(process_ends(ids[depth - 1], 10s)) << "level " << depth << " outlived the time limit";
}

// Sets the test process's current folder for the length of one test.
class ScopedCurrentFolder {
public:
    explicit ScopedCurrentFolder(const fs::path& folder) : before_(fs::current_path()) { fs::current_path(folder); }
    ~ScopedCurrentFolder() { fs::current_path(before_); }

private:
    fs::path before_;
};

TEST(ProgramSearch, OnlyExeFilesFromAbsoluteFolders) {
    TempFolder dir;
    // npm's shell shim, an extension-less file, comes first on the PATH; a cmake.exe lies in
    // the current folder, which "." and an empty entry would name.
    write_file((fs::create_directories(dir / L"npm"), dir / L"npm" / L"cmake"), "#!/bin/sh\n");
    write_file((fs::create_directories(dir / L"here"), dir / L"here" / L"cmake.exe"), "planted");
    write_file((fs::create_directories(dir / L"here" / L"bin"), dir / L"here" / L"bin" / L"cmake.exe"), "planted");
    fs::create_directories(dir / L"cmake" / L"bin");
    fs::copy_file(fixture, dir / L"cmake" / L"bin" / L"cmake.exe");
    ScopedCurrentFolder current(dir / L"here");
    const std::wstring path = L".;;bin;" + (dir / L"npm").wstring() + L";" + (dir / L"cmake" / L"bin").wstring();
    wchar_t saved[32768];
    const DWORD saved_length = GetEnvironmentVariableW(L"PATH", saved, 32768);
    SetEnvironmentVariableW(L"PATH", path.c_str());
    auto found = find_on_path("cmake");
    Finished started = run_child({.program = L"cmake", .arguments = {"print-args", "real"}});
    if (saved_length > 0 && saved_length < 32768) SetEnvironmentVariableW(L"PATH", saved);
    EXPECT_EQ(found, dir / L"cmake" / L"bin" / L"cmake.exe");
    EXPECT_EQ(started.out, std::string("real") + '\0');
}

}  // namespace
}  // namespace palmshore::testing
