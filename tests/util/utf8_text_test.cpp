/*
 * Checks that valid_utf8 keeps well-formed input unchanged and replaces ill-formed input with
 * replacement characters.
 */
#include <gtest/gtest.h>

#include "util/utf8_text.h"

namespace palmshore {
namespace {

// A truncated but otherwise valid sequence becomes one replacement, whether it is cut off at the
// end or by the next character. Invalid leads, overlong forms, surrogates and values past U+10FFFF
// get one replacement per byte. The NUL row shows the input is taken by length, not up to a zero
// byte.
TEST(ValidUtf8, ReplacesEachMaximalInvalidSequenceOnce) {
    const std::string r = "\xEF\xBF\xBD";
    struct Row {
        const char* name;
        std::string bytes;
        std::string text;
    };
    const Row rows[] = {
        {"ascii", "plain text, long enough for the fast path", "plain text, long enough for the fast path"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"highest letter", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"lone continuation", "a\x80z", "a" + r + "z"},
        {"invalid leads", "\xC0\xC1\xF5\xFF", r + r + r + r},
        {"overlong three bytes", "\xE0\x80\x80", r + r + r},
        {"surrogate", "\xED\xA0\x80", r + r + r},
        {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"truncated at the end", "ok\xF0\x9F\x98", "ok" + r},
        {"truncated before ascii", "\xF0\x9F\x98!", r + "!"},
        {"truncated before a lead", "\xE2\x82\xC3\xA9", r + "\xC3\xA9"},
        {"nul is a letter", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(valid_utf8(row.bytes), row.text);
    }
}

}  // namespace
}  // namespace palmshore
