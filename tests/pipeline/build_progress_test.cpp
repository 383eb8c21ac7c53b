/*
 * Tests the build progress record through its reporter: the log keeps only the newest 400 lines,
 * with one repaint per change or per non-empty batch, and a running count of all lines pushed.
 * They also pin when a seconds-left estimate appears and how it rounds, that progress is clamped
 * to 0..1 and cleared by a new stage, and that the shown percent comes from whole counts rather
 * than from the float fraction.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "pipeline/build_progress.h"

namespace palmshore {
namespace {

TEST(BuildProgress, KeepsTheLast400LogLines) {
    BuildProgress record;
    int repaints = 0;
    // The callback counts repaint requests, so the test can check how many changes the reporter
    // signalled.
    ProgressReporter progress(record, [&] { ++repaints; });
    for (int line = 1; line <= 401; ++line) progress.push_log_line("line " + std::to_string(line));
    const auto view = record.snapshot();
    ASSERT_EQ(view.log_lines.size(), 400u);
    EXPECT_EQ(view.log_lines.front(), "line 2");
    EXPECT_EQ(view.log_lines.back(), "line 401");
    EXPECT_EQ(repaints, 401) << "every change asks for one repaint";
    // A skipped stage's line counts against the same limit.
    progress.stage_done(Stage::Extract, true);
    const auto after = record.snapshot();
    EXPECT_EQ(after.log_lines.size(), 400u);
    EXPECT_EQ(after.log_lines.front(), "line 3");
    EXPECT_EQ(after.log_lines.back(), "Extracting the game data from your disc: up to date, skipped.");
}

TEST(BuildProgress, ABatchOfLinesKeepsTheSameLast400WithOneRepaint) {
    BuildProgress record;
    int repaints = 0;
    ProgressReporter progress(record, [&] { ++repaints; });
    auto numbered = [](int first, int count) {
        std::vector<std::string> lines;
        for (int line = first; line < first + count; ++line) lines.push_back("line " + std::to_string(line));
        return lines;
    };
    auto first = numbered(1, 300);
    progress.push_log_lines(first);
    auto second = numbered(301, 150);
    progress.push_log_lines(second);
    auto view = record.snapshot();
    ASSERT_EQ(view.log_lines.size(), 400u);
    EXPECT_EQ(view.log_lines.front(), "line 51");
    EXPECT_EQ(view.log_lines.back(), "line 450");
    auto flood = numbered(451, 1000);
    progress.push_log_lines(flood);
    view = record.snapshot();
    ASSERT_EQ(view.log_lines.size(), 400u);
    EXPECT_EQ(view.log_lines.front(), "line 1051");
    EXPECT_EQ(view.log_lines.back(), "line 1450");
    // Readers that print only the lines they have not seen yet count on this.
    EXPECT_EQ(view.log_lines_pushed, 1450u);
    EXPECT_EQ(repaints, 3);
    std::vector<std::string> none;
    progress.push_log_lines(none);
    EXPECT_EQ(repaints, 3) << "nothing changed, nothing to repaint";
}

// The estimate is (1 - fraction) * elapsed / fraction, truncated: 0.75 * 60 / 0.25 = 180 and 0.5 *
// 3.001 / 0.5 = 3.001 gives 3. Both thresholds are strict, so exactly 3 s or exactly 2 % gives
// nothing, and a result too large for 64 bits saturates to the maximum.
TEST(BuildProgress, SecondsLeftOnlyAfterThreeSecondsAndTwoPercent) {
    struct Row {
        double fraction;
        double elapsed;
        std::optional<std::uint64_t> left;
    };
    const Row rows[] = {
        {0.5, 3.0, std::nullopt},  // not yet more than 3 s
        {0.5, 3.001, 3},
        {0.02, 100.0, std::nullopt},  // not yet more than 2 %
        {0.021, 10.0, 466},           // (1 - 0.021) * 10 / 0.021 = 466.19...
        {0.25, 60.0, 180},
        {1.0, 60.0, 0},
        {1.5, 60.0, 0},  // past the end: negative, so 0
        {0.03, 1e300, std::numeric_limits<std::uint64_t>::max()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.fraction << " after " << row.elapsed << " s");
        EXPECT_EQ(estimate_seconds_left(row.fraction, row.elapsed), row.left);
    }
}

TEST(BuildProgress, ProgressIsClampedAndAStageStartsClean) {
    BuildProgress record;
    // A null repaint callback is accepted; these tests only read the record.
    ProgressReporter progress(record, nullptr);
    progress.set_stage(Stage::Build);
    progress.set_progress(1.5, "3 of 2 steps");
    auto view = record.snapshot();
    EXPECT_EQ(view.fraction, 1.0f);
    EXPECT_EQ(english(view.detail), "3 of 2 steps");
    EXPECT_FALSE(view.seconds_left) << "the stage started less than 3 seconds ago";
    progress.set_progress(-0.5, "back");
    EXPECT_EQ(record.snapshot().fraction, 0.0f);
    // A new stage clears the fraction, the percent and the detail left by the previous one.
    progress.set_stage(Stage::Install);
    view = record.snapshot();
    EXPECT_EQ(view.stage, Stage::Install);
    EXPECT_FALSE(view.fraction);
    EXPECT_FALSE(view.percent);
    EXPECT_EQ(english(view.detail), "");
}

// The float fraction of 28 of 40 times 100 is 69.99999..., which once printed 69 %.
TEST(BuildProgress, PercentComesFromTheCountsExactly) {
    // Percents are rounded down (2 of 3 gives 66); 0 of 0 gives 0, while any count over a zero or
    // smaller total gives 100. The last row's done * 100 would overflow 64 bits, so the result
    // must be reached some other way.
    struct Row {
        std::uint64_t done, total;
        int percent;
    };
    constexpr std::uint64_t large = std::numeric_limits<std::uint64_t>::max();
    const Row rows[] = {
        {28, 40, 70}, {36, 40, 90}, {29, 100, 29}, {57, 100, 57}, {2, 3, 66}, {0, 0, 0}, {5, 0, 100},
        {3, 2, 100},  {(1ull << 50) * 7, (1ull << 50) * 10, 70},
        // Past what any count reaches: no overflow, the ratio kept.
        {large / 10 * 7, large / 10 * 10, 70},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.done << " of " << row.total);
        EXPECT_EQ(whole_percent(row.done, row.total), row.percent);
    }
    BuildProgress record;
    ProgressReporter progress(record, nullptr);
    progress.set_stage(Stage::Build);
    // The counts overload fills both the exact percent and the float fraction the bar draws.
    progress.set_progress(28, 40, "28 of 40 steps");
    const auto view = record.snapshot();
    EXPECT_EQ(view.percent, 70);
    // The bar keeps the float of the same counts.
    EXPECT_EQ(view.fraction, 28.0f / 40.0f);
}

}  // namespace
}  // namespace palmshore
