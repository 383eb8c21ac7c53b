// run_logged against real child processes: child_fixture plays the build tool (its actions are
// listed in tools/child_fixture/main.cpp).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "pipeline/run_logged.h"
#include "process_probe.h"
#include "support/temp_dir.h"

namespace palmshore {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const fs::path fixture = CHILD_FIXTURE;

struct ChildRun {
    Status result;
    std::string log;
    BuildProgressView progress;
};

struct RunOptions {
    bool with_steps = false;
    // Sets the cancel flag once the pid file lists this many processes.
    std::optional<std::pair<fs::path, std::size_t>> cancel_when_running;
};

ChildRun run(const platform::ChildCommand& command, const RunOptions& options = {}) {
    TempDir dir;
    auto log = RunLog::create(dir / "install.log");
    EXPECT_TRUE(log.has_value());
    BuildProgress record;
    ProgressReporter progress(record, nullptr);
    CancelFlag cancel{false};
    std::jthread canceller;
    if (options.cancel_when_running) {
        canceller = std::jthread([&, target = *options.cancel_when_running](std::stop_token) {
            EXPECT_TRUE(testing::wait_for_processes(target.first, target.second));
            cancel = true;
        });
    }
    ChildRun result;
    result.result = options.with_steps ? run_logged_with_steps(command, *log, progress, cancel)
                                       : run_logged(command, *log, progress, cancel);
    log->close();
    result.log = testing::read_text(dir / "install.log");
    result.progress = record.snapshot();
    return result;
}

ChildRun run_fixture(std::vector<std::string> actions, const RunOptions& options = {}) {
    return run(platform::ChildCommand{fixture, std::move(actions), {}, {}}, options);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

std::size_t thread_count() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator{}));
}

TEST(RunLogged, LogsTheCommandLineThenEveryLineOfBothOutputs) {
    (void)run_fixture({"exit=0"});  // a sanitizer may start a thread of its own on first use
    const std::size_t threads_before = thread_count();
    const ChildRun done = run_fixture({"out=a\\r\\r\\nb", "err=one\\ntwo\\n", "out=\\n\\xff\\xfeok\\r\\n", "out=last"});
    ASSERT_TRUE(done.result) << done.result.error();
    EXPECT_EQ(thread_count(), threads_before) << "a reader thread outlived the run";

    const auto log = lines_of(done.log);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "> " + fixture.string() + " out=a\\r\\r\\nb err=one\\ntwo\\n out=\\n\\xff\\xfeok\\r\\n out=last");
    // The two outputs interleave in any order, each in its own order; the last line has no line feed.
    const std::vector<std::string> output{"a", "b", "\xEF\xBF\xBD\xEF\xBF\xBDok", "last"};
    const std::vector<std::string> errors{"one", "two"};
    const std::vector<std::string> logged(log.begin() + 1, log.end());
    EXPECT_EQ(logged.size(), output.size() + errors.size());
    for (const auto* stream : {&output, &errors}) {
        auto at = logged.begin();
        for (const std::string& line : *stream) {
            at = std::find(at, logged.end(), line);
            EXPECT_NE(at, logged.end()) << "missing or out of order: " << line;
        }
    }
    EXPECT_EQ(std::vector<std::string>(done.progress.log_lines.begin(), done.progress.log_lines.end()), logged);
}

TEST(RunLogged, EndsInSuccessOrOneMessage) {
    TempDir dir;
    testing::write_text(dir / "not-a-program", "data");
    fs::create_directories(dir / "tools");
    fs::create_symlink(fixture, dir / "tools" / "own-tool");
    struct Row {
        fs::path program;
        std::vector<std::string> arguments;
        fs::path working_dir;
        std::string message;  // empty: success
        decltype(platform::ChildCommand::environment) environment = {};
    };
    const Row rows[] = {
        {fixture, {"exit=0"}, {}, ""},
        {fixture, {"exit=3"}, {}, "child_fixture failed (exit code 3)."},
        {fixture, {"exit=255"}, {}, "child_fixture failed (exit code 255)."},
        // A death by a signal reads as shells report it: 128 plus the signal number.
        {fixture, {"signal=9"}, {}, "child_fixture failed (exit code 137)."},
        {fixture, {"signal=15"}, {}, "child_fixture failed (exit code 143)."},
        // A bare name is found on PATH and named as given.
        {"sh", {"-c", "exit 4"}, {}, "sh failed (exit code 4)."},
        {"/nonexistent/tool", {"--version"}, {}, "Cannot start /nonexistent/tool: No such file or directory"},
        {"palmshore-no-such-tool", {}, {}, "Cannot start palmshore-no-such-tool: No such file or directory"},
        // The name is looked up on the PATH the child gets, not on the launcher's.
        {"own-tool", {"exit=6"}, {}, "own-tool failed (exit code 6).", {{"PATH", (dir / "tools").string()}}},
        {"sh", {"-c", "exit 0"}, {}, "Cannot start sh: No such file or directory", {{"PATH", (dir / "tools").string()}}},
        {"sh", {"-c", "exit 0"}, {}, "", {{"PATH", std::nullopt}}},  // no PATH: the system's folders
        {dir / "not-a-program", {}, {}, "Cannot start " + (dir / "not-a-program").string() + ": Permission denied"},
        {fixture, {"exit=0"}, dir / "missing",
         "Cannot start " + fixture.string() + ": No such file or directory (working folder " +
             (dir / "missing").string() + ")"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.program.string() + " " + (row.arguments.empty() ? "" : row.arguments[0]));
        const ChildRun done = run({row.program, row.arguments, row.working_dir, row.environment});
        if (row.message.empty()) {
            EXPECT_TRUE(done.result) << done.result.error();
        } else {
            ASSERT_FALSE(done.result);
            EXPECT_EQ(done.result.error(), row.message);
        }
    }
    // A program that cannot start leaves its command line, and only that, in the log.
    const ChildRun missing = run({"/nonexistent/tool", {"--version"}, {}, {}});
    EXPECT_EQ(missing.log, "> /nonexistent/tool --version\n");
    const ChildRun bare = run({"/nonexistent/tool", {}, {}, {}});
    EXPECT_EQ(bare.log, "> /nonexistent/tool \n");
}

TEST(RunLoggedWithSteps, NinjaStatusLinesBecomeTheProgress) {
    struct Row {
        std::string line;
        std::optional<float> fraction;  // nothing: the progress stays untouched
        std::string detail;
    };
    const Row rows[] = {
        {"[12/345] Building CXX object a.o", 12.0f / 345.0f, "12 of 345 steps"},
        {"[0/0] nothing to do", 0.0f, "0 of 0 steps"},
        {"[3/2] more than planned", 1.0f, "3 of 2 steps"},
        {"[ +7 / 9 ] spaced", 7.0f / 9.0f, "7 of 9 steps"},
        {"[a/5] not a count", std::nullopt, ""},
        {"[5] no slash", std::nullopt, ""},
        {"ninja: no work to do. [1/2]", std::nullopt, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const ChildRun done = run_fixture({"out=" + row.line + "\\n"}, {.with_steps = true});
        ASSERT_TRUE(done.result);
        EXPECT_EQ(done.progress.fraction, row.fraction);
        EXPECT_EQ(english(done.progress.detail), row.detail);
        EXPECT_EQ(done.progress.log_lines.back(), row.line);
    }
    // The last status line wins; a later line that is no status line changes nothing.
    const ChildRun steps = run_fixture({"steps=5", "out=[a/5] done\\n"}, {.with_steps = true});
    EXPECT_EQ(steps.progress.fraction, 1.0f);
    EXPECT_EQ(english(steps.progress.detail), "5 of 5 steps");
    // Without steps, status lines are only log lines.
    const ChildRun plain = run_fixture({"steps=5"});
    EXPECT_FALSE(plain.progress.fraction.has_value());
    EXPECT_EQ(plain.progress.log_lines.size(), 5u);
}

TEST(RunLogged, CancelEndsASilentTreeWhateverGroupOrSignalsItsMembersChose) {
    TempDir dir;
    const fs::path pids = dir / "pids";
    const std::string pidfile = "pidfile=" + pids.string();
    // Three generations; the second leaves the process group as Ninja does, the third leaves the
    // session; all ignore SIGTERM and print nothing for a minute.
    const ChildRun done = run_fixture({pidfile, "ignore-signals", "spawn{", pidfile, "new-group", "ignore-signals", "spawn{",
                                  pidfile, "new-session", "ignore-signals", "sleep=60000", "}", "sleep=60000", "}",
                                  "sleep=60000"},
                                 {.cancel_when_running = std::pair{pids, std::size_t{3}}});
    ASSERT_FALSE(done.result);
    EXPECT_EQ(done.result.error(), "Cancelled.");
    const auto tree = testing::read_pid_file(pids);
    EXPECT_EQ(tree.size(), 3u);
    EXPECT_EQ(testing::still_running(tree), "") << "left running after the cancel";
}

TEST(RunLogged, ProgramsThatOutliveTheirOutputOrLeaveHelpersBehind) {
    TempDir dir;
    const fs::path pids = dir / "pids";
    // It closes both outputs and goes on: the runner waits for its exit code.
    const ChildRun closed = run_fixture({"close-outputs", "sleep=500", "exit=5"});
    ASSERT_FALSE(closed.result);
    EXPECT_EQ(closed.result.error(), "child_fixture failed (exit code 5).");
    // The same, cancelled while it runs without output.
    const ChildRun cancelled = run_fixture({"pidfile=" + pids.string(), "close-outputs", "sleep=60000"},
                                      {.cancel_when_running = std::pair{pids, std::size_t{1}}});
    ASSERT_FALSE(cancelled.result);
    EXPECT_EQ(cancelled.result.error(), "Cancelled.");
    // It ends while a helper it started in a session of its own still holds both pipes: the
    // helper ends with it, so the run does not wait for the helper's minute.
    const fs::path helper_pids = dir / "helper";
    const ChildRun left = run_fixture({"spawn{", "pidfile=" + helper_pids.string(), "new-session", "sleep=60000", "}",
                                  "out=parent done\\n", "sleep=300", "exit=0"});
    ASSERT_TRUE(left.result) << left.result.error();
    const auto helper = testing::read_pid_file(helper_pids);
    ASSERT_EQ(helper.size(), 1u);
    EXPECT_EQ(testing::still_running(helper), "");
    EXPECT_EQ(left.progress.log_lines.back(), "parent done");
}

TEST(RunLogged, FloodOfBothPipesWithoutLineFeedsIsCutIntoBoundedLines) {
    const std::size_t bytes = 6 * 1000 * 1000;
    const ChildRun done = run_fixture({"flood=" + std::to_string(bytes)});
    ASSERT_TRUE(done.result) << done.result.error();
    const auto log = lines_of(done.log);
    std::size_t letters = 0;
    for (std::size_t i = 1; i < log.size(); ++i) {
        EXPECT_LE(log[i].size(), 64u * 1024u);
        letters += static_cast<std::size_t>(std::count(log[i].begin(), log[i].end(), 'x'));
    }
    EXPECT_EQ(letters, bytes) << "output was lost";
}

TEST(RunLogged, ChildGetsItsEnvironmentAndFolderAndNothingElseOfTheLauncher) {
    TempDir dir;
    // A descriptor the launcher opened without close-on-exec must still not reach the child.
    const int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);
    ::setenv("PALMSHORE_TEST_REMOVED", "old", 1);
    ::setenv("PALMSHORE_TEST_KEPT", "kept", 1);
    const ChildRun done = run({fixture,
                          {"env=PALMSHORE_TEST_SET", "env=PALMSHORE_TEST_REMOVED", "env=PALMSHORE_TEST_KEPT", "cwd", "fds"},
                          dir.path(),
                          {{"PALMSHORE_TEST_SET", "first"}, {"PALMSHORE_TEST_SET", "second"}, {"PALMSHORE_TEST_REMOVED", std::nullopt}}});
    ::close(stray);
    ::unsetenv("PALMSHORE_TEST_REMOVED");
    ::unsetenv("PALMSHORE_TEST_KEPT");
    ASSERT_TRUE(done.result) << done.result.error();
    const std::vector<std::string> expected{"second", "<unset>", "kept", dir.path().string(), "fds 0 1 2"};
    EXPECT_EQ(std::vector<std::string>(done.progress.log_lines.begin(), done.progress.log_lines.end()), expected);
}

}  // namespace
}  // namespace palmshore
