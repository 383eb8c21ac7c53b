// The one place that gives Win32 file calls their "\\?\" form: every way a user or a library
// writes a path must come out as the same absolute path, since Windows takes a prefixed path
// literally ("." and ".." included) and looks for exactly that.
#include <gtest/gtest.h>

#include <string>

#include "platform/windows/long_path.h"

namespace palmshore::testing {
namespace {

using platform::windows::extended_length_path;

TEST(LongPath, EveryFormBecomesOneAbsolutePath) {
    struct Case {
        std::wstring path, current, expected;
    };
    const Case cases[] = {
        {L"C:\\Users\\José\\state.json", L"D:\\", L"\\\\?\\C:\\Users\\José\\state.json"},
        {L"c:/Users/a/../b/./c.txt", L"D:\\", L"\\\\?\\C:\\Users\\b\\c.txt"},
        {L"C:\\dir\\", L"D:\\", L"\\\\?\\C:\\dir"},
        {L"C:\\", L"D:\\", L"\\\\?\\C:\\"},
        {L"C:\\a\\..\\..\\..\\x", L"D:\\", L"\\\\?\\C:\\x"},
        // Network paths keep their server and share, which ".." never leaves.
        {L"\\\\server\\share\\dir\\file", L"C:\\", L"\\\\?\\UNC\\server\\share\\dir\\file"},
        {L"//server/share/x/../y", L"C:\\", L"\\\\?\\UNC\\server\\share\\y"},
        {L"\\\\server\\share\\..\\..\\x", L"C:\\", L"\\\\?\\UNC\\server\\share\\x"},
        {L"\\\\server\\share", L"C:\\", L"\\\\?\\UNC\\server\\share\\"},
        // Already long, or a device: taken as they are, dots and all.
        {L"\\\\?\\C:\\already\\..\\kept", L"D:\\", L"\\\\?\\C:\\already\\..\\kept"},
        {L"\\\\?\\UNC\\server\\share\\x", L"D:\\", L"\\\\?\\UNC\\server\\share\\x"},
        {L"\\\\.\\NUL", L"C:\\", L"\\\\.\\NUL"},
        {L"//./pipe/name", L"C:\\", L"//./pipe/name"},
        // Relative paths, against the current folder in any of its forms.
        {L"home\\state.json", L"C:\\work", L"\\\\?\\C:\\work\\home\\state.json"},
        {L"..\\up", L"C:\\work\\sub", L"\\\\?\\C:\\work\\up"},
        {L".", L"C:\\work", L"\\\\?\\C:\\work"},
        {L"f", L"\\\\server\\share\\w", L"\\\\?\\UNC\\server\\share\\w\\f"},
        {L"f", L"\\\\?\\C:\\long\\w", L"\\\\?\\C:\\long\\w\\f"},
        {L"f", L"\\\\?\\UNC\\server\\share", L"\\\\?\\UNC\\server\\share\\f"},
        {L"\\rooted\\f", L"D:\\work", L"\\\\?\\D:\\rooted\\f"},
        {L"\\rooted", L"\\\\server\\share\\w", L"\\\\?\\UNC\\server\\share\\rooted"},
        {L"D:rel", L"C:\\work", L"\\\\?\\D:\\rel"},
        {L"d:rel", L"D:\\work", L"\\\\?\\D:\\work\\rel"},
        // Nothing sound to make: left for the system to refuse with its own message.
        {L"", L"C:\\", L""},
        {L"relative", L"", L"relative"},
        {L"\\\\server", L"C:\\", L"\\\\server"},
    };
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        SCOPED_TRACE(::testing::Message() << "row " << row);
        EXPECT_EQ(extended_length_path(cases[row].path, cases[row].current), cases[row].expected);
    }
}

}  // namespace
}  // namespace palmshore::testing
