// Console output: a console gets UTF-16, so "…" and C:\Users\José reach the screen as written
// whatever its OEM code page; a redirected stream gets the UTF-8 bytes unchanged.
#include <gtest/gtest.h>

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/windows/console_text.h"
#include "win_process.h"
#include "wine.h"

namespace palmshore::testing {
namespace {

const std::string text = "C:\\Users\\Jos\xC3\xA9\\Palmshore \xE2\x80\xA6 done";
const std::wstring wide = L"C:\\Users\\José\\Palmshore … done";

TEST(ConsoleText, AConsoleGetsTheCharactersNotTheBytes) {
    if (running_under_wine())
        GTEST_SKIP() << "Unverified under Wine: the characters a console shows after the launcher wrote UTF-8 "
                        "text to it. Wine's console for a program without a terminal keeps no screen buffer "
                        "that ReadConsoleOutputCharacterW could read back. "
                        "TheWideTextKeepsACharacterSplitAcrossWritesWhole checks what goes to WriteConsoleW.";
    // A fresh console stands in for the user's: a test run's own may be a headless stand-in
    // (Wine's) that has no screen buffers.
    FreeConsole();
    ASSERT_TRUE(AllocConsole()) << GetLastError();
    // A screen buffer of its own, so the test reads back exactly what it wrote.
    HANDLE screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              CONSOLE_TEXTMODE_BUFFER, nullptr);
    ASSERT_NE(screen, INVALID_HANDLE_VALUE) << GetLastError();
    // The console reads bytes in a code page that has no "…"; only UTF-16 gets through intact.
    SetConsoleOutputCP(850);
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(screen), _O_WRONLY | _O_BINARY);
    ASSERT_GE(descriptor, 0);
    std::FILE* stream = _fdopen(descriptor, "wb");
    ASSERT_NE(stream, nullptr);

    platform::write_text(stream, text);

    std::wstring cells(wide.size(), L'\0');
    DWORD read = 0;
    ASSERT_TRUE(ReadConsoleOutputCharacterW(screen, cells.data(), static_cast<DWORD>(cells.size()), COORD{0, 0}, &read))
        << GetLastError();
    cells.resize(read);
    EXPECT_TRUE(cells == wide) << "the console shows other characters than were written";
    std::fclose(stream);
}

// What write_text hands to WriteConsoleW for the pieces it is given, in order: a character split
// between two writes arrives whole, once its last byte came.
TEST(ConsoleText, TheWideTextKeepsACharacterSplitAcrossWritesWhole) {
    const struct {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<std::wstring> wide;  // one per piece
        std::string left;                // still waiting after the last piece
    } rows[] = {
        {"whole pieces", {text, "\n"}, {wide, L"\n"}, ""},
        {"two bytes split", {"Jos\xC3", "\xA9!"}, {L"Jos", L"é!"}, ""},
        {"three bytes in three writes", {"\xE2", "\x80", "\xA6 done"}, {L"", L"", L"… done"}, ""},
        {"four bytes split after one", {"a\xF0", "\x9F\x8C\xB4"}, {L"a", L"\U0001F334"}, ""},
        {"a lone continuation byte", {"a\x80" "b"}, {L"a\uFFFDb"}, ""},
        {"a start that never finishes", {"\xC3", "a"}, {L"", L"\uFFFDa"}, ""},
        {"an unfinished start at the end", {"ok \xE2\x80"}, {L"ok "}, "\xE2\x80"},
        {"a byte that starts nothing", {"\xFF", "\xC0\xAF"}, {L"\uFFFD", L"\uFFFD\uFFFD"}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string pending;
        for (std::size_t i = 0; i < row.pieces.size(); ++i)
            EXPECT_TRUE(platform::windows::console_piece(pending, row.pieces[i]) == row.wide[i]) << "piece " << i;
        EXPECT_EQ(pending, row.left);
    }
}

TEST(ConsoleText, ARedirectedStreamGetsTheUtf8Bytes) {
    TempFolder dir;
    std::FILE* stream = _wfopen((dir / L"out.txt").c_str(), L"wb");
    ASSERT_NE(stream, nullptr);
    platform::write_text(stream, text + "\n");
    std::fclose(stream);
    EXPECT_EQ(read_file(dir / L"out.txt"), text + "\n");
}

}  // namespace
}  // namespace palmshore::testing
