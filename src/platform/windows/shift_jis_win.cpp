// Windows side of platform/shift_jis.h: code page 932 through UTF-16.
#include "platform/shift_jis.h"

#include <windows.h>

#include <climits>

#include "platform/windows/win_text.h"

namespace palmshore::platform {

std::expected<std::string, std::error_code> shift_jis_to_utf8(std::string_view bytes) {
    // Empty input returns early, because MultiByteToWideChar fails on a length of 0.
    if (bytes.empty()) return std::string();
    const auto invalid = std::unexpected(std::make_error_code(std::errc::illegal_byte_sequence));
    // MultiByteToWideChar takes an int length, so longer input is refused.
    if (bytes.size() > INT_MAX) return invalid;
    const int length = static_cast<int>(bytes.size());
    // A measuring call; MB_ERR_INVALID_CHARS makes bad bytes fail with
    // ERROR_NO_UNICODE_TRANSLATION instead of being replaced.
    const int size = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    if (size <= 0) {
        if (GetLastError() == ERROR_NO_UNICODE_TRANSLATION) return invalid;
        return std::unexpected(windows::last_error());
    }
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    // The filling call must write exactly the measured count.
    if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(), length, wide.data(), size) != size)
        return invalid;
    return windows::narrow(wide);
}

}  // namespace palmshore::platform
