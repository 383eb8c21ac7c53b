// Windows side only: conversions shared by the other *_win.cpp files.
#include "platform/windows/win_text.h"

#include <windows.h>

#include <climits>

#include "platform/utf8.h"

namespace palmshore::platform::windows {
namespace {

bool is_high_surrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The text with every unpaired surrogate replaced by U+FFFD; `found` tells whether there was one.
std::wstring paired_surrogates(std::wstring_view wide, bool& found) {
    std::wstring text(wide);
    found = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_high_surrogate(text[i]) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            ++i;
        } else if (is_high_surrogate(text[i]) || is_low_surrogate(text[i])) {
            text[i] = 0xFFFD;
            found = true;
        }
    }
    return text;
}

// Well-formed UTF-16 to UTF-8; the system cannot fail on it.
std::string utf16_to_utf8(std::wstring_view wide) {
    if (wide.empty() || wide.size() > INT_MAX / 4) return {};
    const int length = static_cast<int>(wide.size());
    int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), size, nullptr, nullptr);
    return text;
}

}  // namespace

std::string narrow(std::wstring_view wide) {
    bool unpaired = false;
    return utf16_to_utf8(paired_surrogates(wide, unpaired));
}

std::optional<std::string> narrow_exact(std::wstring_view wide) {
    bool unpaired = false;
    std::wstring paired = paired_surrogates(wide, unpaired);
    if (unpaired) return std::nullopt;
    return utf16_to_utf8(paired);
}

std::wstring widen(std::string_view utf8) {
    // The repair is done here rather than left to the system, so both systems replace alike.
    const std::string text = valid_utf8(utf8);
    if (text.empty() || text.size() > INT_MAX) return {};
    const int length = static_cast<int>(text.size());
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    if (size <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
    return wide;
}

std::error_code last_error() { return {static_cast<int>(GetLastError()), std::system_category()}; }

}  // namespace palmshore::platform::windows
