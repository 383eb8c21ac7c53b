// Running a helper program for its standard output, with real child processes.
#include "platform/child_output.h"

#include <sys/stat.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_text;

fs::path write_script(const TempDir& temp, const char* name, const std::string& body, bool executable = true) {
    fs::path script = temp / name;
    write_text(script, "#!/bin/sh\n" + body);
    if (executable) fs::permissions(script, fs::perms::owner_all);
    return script;
}

TEST(ChildOutput, StandardOutputOnlyWhateverTheExitStatus) {
    TempDir temp;
    fs::path script = write_script(temp, "tool", "echo first\necho noise >&2\nprintf 'second'\nexit 3\n");
    auto output = platform::run_for_output(script, {});
    ASSERT_TRUE(output) << output.error().message();
    EXPECT_EQ(*output, "first\nsecond");
}

TEST(ChildOutput, ArgumentsArriveUnchanged) {
    TempDir temp;
    fs::path script = write_script(temp, "tool", "for a in \"$@\"; do printf '<%s>' \"$a\"; done\n");
    std::vector<std::string> arguments{"--list-runtimes", "two words", "", "quote\"d", "back\\slash"};
    auto output = platform::run_for_output(script, arguments);
    ASSERT_TRUE(output) << output.error().message();
    EXPECT_EQ(*output, "<--list-runtimes><two words><><quote\"d><back\\slash>");
}

TEST(ChildOutput, ProgramsThatCannotStartGiveTheSystemsReason) {
    TempDir temp;
    fs::path not_executable = write_script(temp, "plain", "echo hi\n", false);
    struct Case {
        const char* name;
        fs::path program;
        std::errc reason;
    };
    const Case cases[] = {
        {"missing", temp / "missing", std::errc::no_such_file_or_directory},
        {"not executable", not_executable, std::errc::permission_denied},
        {"a folder", temp.path(), std::errc::permission_denied},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto output = platform::run_for_output(row.program, {});
        ASSERT_FALSE(output);
        EXPECT_EQ(output.error(), std::make_error_code(row.reason));
    }
}

TEST(ChildOutput, AHungProgramIsEndedAtTheTimeLimit) {
    TempDir temp;
    fs::path script = write_script(temp, "tool", "echo started\nexec sleep 600\n");
    auto output = platform::run_for_output(script, {}, {.time_limit = std::chrono::milliseconds(300)});
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error(), std::make_error_code(std::errc::timed_out));
}

TEST(ChildOutput, AHelperLeftBehindDoesNotHoldTheCallerUp) {
    TempDir temp;
    // The background sleep keeps the output pipe open for 10 s after the program itself has
    // ended; waiting for the pipe to close would run into the 3 s limit.
    fs::path script = write_script(temp, "tool", "sleep 10 &\necho done\n");
    auto output = platform::run_for_output(script, {}, {.time_limit = std::chrono::seconds(3)});
    ASSERT_TRUE(output) << output.error().message();
    EXPECT_EQ(*output, "done\n");
}

TEST(ChildOutput, OutputBeyondTheLimitIsDropped) {
    TempDir temp;
    // About 3 MiB: more than the pipe holds, so the program only ends if the reader keeps reading.
    fs::path script = write_script(
        temp, "tool", "i=0\nwhile [ $i -lt 49152 ]; do echo 0123456789012345678901234567890123456789012345678901234567890; i=$((i+1)); done\n");
    auto output = platform::run_for_output(script, {}, {.max_bytes = 1 << 20});
    ASSERT_TRUE(output) << output.error().message();
    EXPECT_EQ(output->size(), std::size_t{1} << 20);
    EXPECT_TRUE(output->starts_with("0123456789"));
}

// The launcher ignores SIGPIPE for its own console; a program it starts must not inherit that,
// or a pipeline inside it (`yes | head -1`) would never end.
TEST(ChildOutput, ProgramsStartWithTheDefaultActionForABrokenPipe) {
    TempDir temp;
    fs::path script = write_script(temp, "tool", "sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status\n");
    auto previous = std::signal(SIGPIPE, SIG_IGN);
    auto output = platform::run_for_output(script, {});
    std::signal(SIGPIPE, previous);
    ASSERT_TRUE(output) << output.error().message();
    const unsigned long long ignored = std::stoull(*output, nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << *output;
}

}  // namespace
}  // namespace palmshore
