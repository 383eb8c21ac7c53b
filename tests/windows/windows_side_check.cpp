// The Windows side of the path and file-name handling, run for real (under Wine on Linux): text
// conversions that must never throw, names compared as NTFS compares them, and a mirror whose
// source renamed a folder only in case. Prints one line per failed check and a closing
// "N passed, M failed" line; exits 1 on any failure.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/files.h"
#include "platform/windows/win_text.h"
#include "util/file_ops.h"
#include "util/path_text.h"

namespace fs = std::filesystem;
using namespace palmshore;

namespace {

int passed = 0, failed = 0;

void check(bool ok, const char* what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAILED: %s\n", what);
    }
}

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

int main() {
    const std::string fffd = "\xEF\xBF\xBD";
    // An unpaired surrogate, as a hand-made file name can hold: repaired, never thrown.
    const std::wstring unpaired = std::wstring(L"caf") + wchar_t(0xDC00) + L"-" + wchar_t(0xD800);
    try {
        check(path_text(fs::path(unpaired)) == "caf" + fffd + "-" + fffd, "an unpaired surrogate becomes U+FFFD");
        check(!platform::windows::narrow_exact(unpaired), "an unpaired surrogate is not exact text");
        check(platform::windows::narrow(L"\xD83D\xDE00") == "\xF0\x9F\x98\x80", "a surrogate pair is one character");
        check(text_path("donn\xE9" "es").native() == std::wstring(L"donn") + wchar_t(0xFFFD) + L"es",
              "bytes that are not UTF-8 become U+FFFD");
        check(text_path("\xC0\xAF").native() == std::wstring(2, wchar_t(0xFFFD)), "an overlong slash is no separator");
    } catch (const std::exception& error) {
        check(false, error.what());
    }

    check(platform::file_name_key(L"Sub") == platform::file_name_key(L"sub"), "names differing in case are one");
    check(platform::file_name_key(L"\x00C9t\x00E9") == platform::file_name_key(L"\x00E9T\x00C9"),
          "accented names differing in case are one");
    check(platform::file_name_key(L"sub") != platform::file_name_key(L"sub2"), "different names stay different");
    check(same_path(L"C:\\Users\\X\\PalmshoreNative\\", L"c:/users/x/palmshorenative"), "same path in other spelling");

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const fs::path dir = fs::path(temp) / ("palmshore-windows-check-" + std::to_string(GetCurrentProcessId()));
    std::error_code error;
    fs::remove_all(dir, error);
    write(dir / "src/sub/c.txt", "charlie, new");
    write(dir / "src/sub/d.txt", "delta");
    write(dir / "dst/Sub/c.txt", "charlie");
    auto changed = sync_tree(dir / "src", dir / "dst");
    check(changed.has_value(), changed ? "" : ("mirror of a folder renamed in case: " + changed.error()).c_str());
    check(read(dir / "dst/sub/c.txt") == "charlie, new", "the renamed folder's changed file is copied");
    check(read(dir / "dst/sub/d.txt") == "delta", "the renamed folder's new file is copied");
    check(!platform::is_link(dir / "dst/sub"), "a plain folder is no link");
    fs::remove_all(dir, error);

    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
