/*
 * Checks parse_arguments, which splits a word list into the remaining command words, the --home
 * and --workspace folders and the boolean flags, or else returns an error message. Each table row
 * gives one input and the exact result expected from it.
 */
#include <gtest/gtest.h>

#include "cli/options.h"

namespace palmshore {
namespace {

using Words = std::vector<std::string>;

TEST(ArgumentScanning, Table) {
    struct Row {
        Words input;
        Words arguments;             // expected command and arguments
        std::string home = "";       // expected --home ("" = none)
        bool portable = false;
        std::string error = "";      // expected error ("" = none)
    };
    // The rows show several rules. An option's value is the next word even when that word looks
    // like an option, and a later --home replaces an earlier one. Option names match
    // case-sensitively. Single-dash words other than -h pass through as command words. A help
    // request becomes the help command: -h drops the other words, while the help word keeps the
    // words after it.
    const Row rows[] = {
        {{}, {}},
        {{"check-disc", "a.iso"}, {"check-disc", "a.iso"}},
        {{"check-pc", "--home", "D:\\data"}, {"check-pc"}, "D:\\data"},
        {{"--home", "a", "--home", "b"}, {}, "b"},                       // last value wins
        {{"--home", "--portable", "check-pc"}, {"check-pc"}, "--portable"},  // value taken whatever it looks like
        {{"--home", "help"}, {}, "help"},
        {{"fetch", "cmake", "-h"}, {"help"}},
        {{"fetch", "help", "more", "words"}, {"help", "more", "words"}},
        {{"-h", "--home"}, {}, "", false, "--home needs a folder"},
        {{"--help", "--bogus"}, {}, "", false, "Unknown option --bogus"},
        {{"--workspace"}, {}, "", false, "--workspace needs a folder"},
        {{"--home", "", "check-pc"}, {}, "", false, "--home needs a folder"},  // empty is no folder either
        {{"--workspace", ""}, {}, "", false, "--workspace needs a folder"},
        {{"--"}, {}, "", false, "Unknown option --"},
        {{"--Home", "x"}, {}, "", false, "Unknown option --Home"},
        {{"-"}, {"-"}},
        {{"-x", ""}, {"-x", ""}},
        {{"--portable", "install", "img"}, {"install", "img"}, "", true},
    };
    for (const Row& row : rows) {
        std::string joined;
        // Each word is bracketed so that empty words stay visible in the trace.
        for (const auto& word : row.input) joined += "[" + word + "]";
        SCOPED_TRACE(joined);
        auto parsed = parse_arguments(row.input);
        if (!row.error.empty()) {
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error(), row.error);
            continue;
        }
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(parsed->arguments, row.arguments);
        // value_or("") lets the row's empty string stand for a --home that was not given.
        EXPECT_EQ(parsed->home.value_or(""), row.home);
        EXPECT_EQ(parsed->portable, row.portable);
    }
}

TEST(ArgumentScanning, FlagsAndWorkspace) {
    // Every flag is given in one call. The folder after --workspace is consumed as its value, so
    // no command words remain.
    auto parsed = parse_arguments({"--dev-toolchain", "--play", "--updated", "--workspace", "/src", "--portable"});
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->dev_toolchain);
    EXPECT_TRUE(parsed->play);
    EXPECT_TRUE(parsed->updated);
    EXPECT_TRUE(parsed->portable);
    EXPECT_EQ(parsed->workspace, "/src");
    EXPECT_TRUE(parsed->arguments.empty());
}

}  // namespace
}  // namespace palmshore
