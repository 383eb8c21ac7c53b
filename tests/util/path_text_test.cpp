#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/utf8.h"
#include "util/path_text.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;

#define FFFD "\xEF\xBF\xBD"

struct Row {
    const char* bytes;
    const char* text;  // what path_text and text_path make of them
};

// Well-formed text passes unchanged; each maximal ill-formed part becomes one U+FFFD.
const Row rows[] = {
    {"plain/ascii", "plain/ascii"},
    {"\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80", "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
    {"donn\xE9" "es", "donn" FFFD "es"},           // Latin-1, as a hand-edited file in a legacy code page
    {"\xFF\xFE", FFFD FFFD},                         // bytes that never start a sequence
    {"a\x80" "b", "a" FFFD "b"},                     // a stray continuation byte
    {"end\xE2\x82", "end" FFFD},                     // cut short at the end: one part
    {"\xE2\x82x", FFFD "x"},                         // cut short before a plain character
    {"\xC0\xAF", FFFD FFFD},                         // overlong "/": never a path separator
    {"\xE0\x80\xAF", FFFD FFFD FFFD},                // overlong, three bytes
    {"\xED\xA0\x80", FFFD FFFD FFFD},                // a surrogate (CESU / WTF-8)
    {"\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},       // above U+10FFFF
    {"\xF0\x9F\x98", FFFD},                          // four-byte sequence missing its last byte
};

TEST(PathText, ReplacesWhatIsNotUnicodeAndNeverThrows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(platform::valid_utf8(row.bytes), row.text);
        EXPECT_EQ(platform::is_valid_utf8(row.bytes), std::string(row.bytes) == row.text);
        std::string from_text;
        ASSERT_NO_THROW(from_text = path_text(text_path(row.bytes)));
        EXPECT_EQ(from_text, row.text);
#ifndef _WIN32
        // A POSIX file name is bytes and need not be UTF-8.
        std::string from_name;
        ASSERT_NO_THROW(from_name = path_text(fs::path(std::string(row.bytes))));
        EXPECT_EQ(from_name, row.text);
#endif
    }
}

}  // namespace
}  // namespace palmshore
