// How a tool's output bytes become lines, and which lines are Ninja's step counts.
#include <gtest/gtest.h>

#include "pipeline/output_lines.h"
#include "pipeline/step_count.h"

namespace palmshore {
namespace {

// The UTF-8 bytes of U+FFFD, which the splitter puts in place of bytes that are not valid UTF-8.
const std::string replacement = "\xEF\xBF\xBD";

// Each read is fed in order, as a pipe would deliver it; finish() then hands over a last line that
// had no line feed.
std::vector<std::string> split(const std::vector<std::string>& reads) {
    LineSplitter splitter;
    std::vector<std::string> lines;
    for (const std::string& bytes : reads) splitter.feed(bytes, lines);
    splitter.finish(lines);
    return lines;
}

TEST(OutputLines, SplitAtLineFeedsWithoutTheirCarriageReturns) {
    struct Row {
        const char* name;
        std::vector<std::string> reads;  // as the pipe delivered them
        std::vector<std::string> lines;
    };
    // Every carriage return just before a line feed is dropped ("a\r\r\n" gives "a"), while one
    // inside a line stays. Bytes of one letter split across reads are joined first.
    const Row rows[] = {
        {"two carriage returns, no final line feed", {"a\r\r\nb"}, {"a", "b"}},
        {"final line feed adds no empty line", {"a\n"}, {"a"}},
        {"empty lines stay", {"\n\r\n\n"}, {"", "", ""}},
        {"a carriage return inside stays", {"x\ry\n"}, {"x\ry"}},
        {"a line across reads", {"a", "b\nc", "\r", "\n"}, {"ab", "c"}},
        {"a letter across reads", {"\xE2\x82", "\xAC\n"}, {"\xE2\x82\xAC"}},
        {"invalid bytes", {"\xFF\xFEok\n"}, {replacement + replacement + "ok"}},
        {"a torn letter at a line's end is one replacement", {"\xE2\x82\n"}, {replacement}},
        {"nothing", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(split(row.reads), row.lines);
    }
}

TEST(OutputLines, ALineWithoutLineFeedIsCutAtTheLimit) {
    // A line of exactly max_line_bytes is the largest that stays whole.
    const std::string limit(max_line_bytes, 'x');
    EXPECT_EQ(split({limit + "\n"}), std::vector<std::string>{limit}) << "a line of exactly the limit stays whole";
    EXPECT_EQ(split({limit + "tail\n"}), (std::vector<std::string>{limit, "tail"}));
    // The cut backs off to the start of a letter instead of tearing it.
    const std::string before(max_line_bytes - 1, 'x');
    // before is one byte under the limit, and the two-byte letter would take it one over, so the
    // cut falls before the letter and it opens the next line.
    EXPECT_EQ(split({before + "\xC3\xA9" + "tail\n"}), (std::vector<std::string>{before, "\xC3\xA9tail"}));
    // Megabytes without a line feed, in small reads: nothing is lost and no line is longer.
    LineSplitter splitter;
    std::vector<std::string> lines;
    const std::string chunk(8192, 'y');
    // 1000 reads of 8192 bytes make 8,192,000 bytes, which the total below must match exactly.
    for (int i = 0; i < 1000; ++i) splitter.feed(chunk, lines);
    splitter.finish(lines);
    std::size_t total = 0;
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), max_line_bytes);
        total += line.size();
    }
    EXPECT_EQ(total, 1000u * 8192u);
}

TEST(StepCount, ReadsDoneAndTotalInBrackets) {
    struct Row {
        const char* line;
        std::optional<std::pair<std::uint64_t, std::uint64_t>> counts;
    };
    // A single '+' and spaces or tabs around a number are accepted, while '-', a doubled '+', a
    // leading space or a third field reject the line. Only the first bracket pair is read, and
    // UINT64_MAX fits where one more does not.
    const Row rows[] = {
        {"[12/345] Building CXX object", std::pair{12, 345}},
        {"[0/0]", std::pair{0, 0}},
        {"[ +7 / 9 ]", std::pair{7, 9}},
        {"[\t1/\t2]", std::pair{1, 2}},
        {"[18446744073709551615/1]", std::pair{UINT64_MAX, 1}},
        {"[18446744073709551616/1]", std::nullopt},  // past 64 bits
        {"[a/5]", std::nullopt},
        {"[5]", std::nullopt},
        {"[1/2", std::nullopt},
        {"[-1/5]", std::nullopt},
        {"[+/5]", std::nullopt},
        {"[++1/5]", std::nullopt},
        {"[/5]", std::nullopt},
        {"[1 2/3]", std::nullopt},
        {"[1/2/3]", std::nullopt},
        {" [1/2]", std::nullopt},
        {"[1/2]] x [3/4]", std::pair{1, 2}},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        auto counts = parse_step_count(row.line);
        // Asserting first means row.counts is read below only when both sides have a value.
        ASSERT_EQ(counts.has_value(), row.counts.has_value());
        if (counts) {
            EXPECT_EQ(counts->done, row.counts->first);
            EXPECT_EQ(counts->total, row.counts->second);
        }
    }
}

}  // namespace
}  // namespace palmshore
