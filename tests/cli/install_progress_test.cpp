// The install command's console lines, driven through the same progress operations the stages use.
#include <gtest/gtest.h>

#include <thread>

#include <fmt/format.h>

#include "cli/install_progress.h"

namespace palmshore {
namespace {

class InstallProgress : public ::testing::Test {
protected:
    BuildProgress record;
    std::string printed;
    InstallProgressPrinter printer{record, [this](std::string_view text) { printed += text; }};
    ProgressReporter reporter{record, [this] { printer.on_change(); }};

    std::string take() { return std::exchange(printed, {}); }
};

TEST_F(InstallProgress, PrintsStagesLogLinesAndEachNewTenthOfPercent) {
    reporter.reset("/h/logs/install-1.log");
    EXPECT_EQ(take(), "");
    reporter.set_stage(Stage::Toolchain);
    EXPECT_EQ(take(), "== Downloading the build tools and the code\n");
    reporter.push_log_line("Downloading llvm-mingw\u2026");
    EXPECT_EQ(take(), "   Downloading llvm-mingw\u2026\n");

    // Nothing below 10 %; then one line per tenth, whatever the steps in between.
    for (double f : {0.0, 0.05, 0.099}) reporter.set_progress(f, "a");
    EXPECT_EQ(take(), "");
    reporter.set_progress(0.10, "b");
    reporter.set_progress(0.15, "c");
    reporter.set_progress(0.37, "d");
    reporter.set_progress(1.0, "e");
    reporter.set_progress(1.5, "f");
    EXPECT_EQ(take(), "   10% b\n   37% d\n   100% e\n");

    reporter.stage_done(Stage::Toolchain, true);
    EXPECT_EQ(take(), "   Downloading the build tools and the code: up to date, skipped.\n");
    // After 100 %, the next stage's first report below 10 % is printed.
    reporter.set_stage(Stage::Extract);
    reporter.set_progress(0.0, "Checking the disc image\u2026");
    EXPECT_EQ(take(), "== Extracting the game data from your disc\n   0% Checking the disc image\u2026\n");
}

// Ninja's step counts as they arrive: every tenth is printed, 70 % and 90 % too (28 and 36 of 40
// once printed 69 and 89, and the tenth was skipped).
TEST_F(InstallProgress, EveryTenthOfACompilesStepsIsPrinted) {
    reporter.reset(std::nullopt);
    reporter.set_stage(Stage::Build);
    take();
    for (std::uint64_t done = 1; done <= 40; ++done) reporter.set_progress(done, 40, fmt::format("{} of 40 steps", done));
    std::string expected;
    for (int tenth = 1; tenth <= 10; ++tenth) expected += fmt::format("   {}% {} of 40 steps\n", tenth * 10, tenth * 4);
    EXPECT_EQ(take(), expected);
}

TEST_F(InstallProgress, PrintsEveryLineOnceEvenWhenTheQueueDropsLines) {
    reporter.reset(std::nullopt);
    reporter.set_stage(Stage::Build);
    take();
    // A printer that misses calls (the record was busy) catches up on the next one.
    InstallProgressPrinter late(record, [this](std::string_view text) { printed += text; });
    ProgressReporter quiet(record, {});
    for (int i = 0; i < 450; ++i) quiet.push_log_line(fmt::format("line {}", i));
    late.on_change();
    const std::string lines = take();
    // The oldest 50 were gone before the printer looked; the other 400 come once, in order.
    EXPECT_EQ(lines.find("line 49\n"), std::string::npos);
    EXPECT_EQ(lines.rfind("== Compiling\n   line 50\n", 0), 0u) << lines.substr(0, 80);
    EXPECT_NE(lines.find("   line 449\n"), std::string::npos);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 401);
    late.on_change();
    EXPECT_EQ(take(), "");
    quiet.push_log_line("line 450");
    late.on_change();
    EXPECT_EQ(take(), "   line 450\n");
}

TEST_F(InstallProgress, ABusyRecordPrintsNothing) {
    reporter.reset(std::nullopt);
    bool read = record.try_read([&](const BuildProgressView&) {
        // Inside a read the record is locked: a change notice from another thread must not wait.
        std::thread([&] { printer.on_change(); }).join();
    });
    EXPECT_TRUE(read);
    EXPECT_EQ(take(), "");
}

}  // namespace
}  // namespace palmshore
