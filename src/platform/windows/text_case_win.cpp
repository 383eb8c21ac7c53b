// Windows side of platform/text_case.h. Windows 10 (from version 1903) ships ICU as icu.dll,
// which gives the full mapping; older systems fall back to the system's own one-to-one mapping,
// which differs only for the few characters whose lower case is longer than they are.
#include "platform/text_case.h"

#include <windows.h>

#include <cstdint>

#include "platform/windows/win_text.h"

namespace palmshore::platform {
namespace {

using ToLower = std::int32_t(__cdecl*)(wchar_t* dest, std::int32_t capacity, const wchar_t* source,
                                       std::int32_t length, const char* locale, int* status);

ToLower icu_to_lower() {
    // Loaded from System32 only, so a DLL of that name beside the launcher is never picked up.
    static ToLower function = [] {
        HMODULE icu = LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (icu == nullptr) return ToLower{};
        return reinterpret_cast<ToLower>(reinterpret_cast<void*>(GetProcAddress(icu, "u_strToLower")));
    }();
    return function;
}

constexpr int icu_buffer_overflow = 15;

}  // namespace

std::string lower_case(std::string_view text) {
    std::wstring wide = windows::widen(text);
    if (wide.size() > 0x1FFFFFFF) return std::string(text);
    if (ToLower to_lower = icu_to_lower()) {
        std::wstring lower(wide.size() + 8, L'\0');
        for (int attempt = 0; attempt < 2; ++attempt) {
            int status = 0;
            std::int32_t length = to_lower(lower.data(), static_cast<std::int32_t>(lower.size()), wide.data(),
                                           static_cast<std::int32_t>(wide.size()), "", &status);
            if (status == icu_buffer_overflow) {
                lower.resize(static_cast<std::size_t>(length));
                continue;
            }
            if (status > 0) break;
            lower.resize(static_cast<std::size_t>(length));
            return windows::narrow(lower);
        }
    }
    if (wide.empty()) return {};
    int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(), static_cast<int>(wide.size()),
                               nullptr, 0, nullptr, nullptr, 0);
    if (length <= 0) return std::string(text);
    std::wstring lower(static_cast<std::size_t>(length), L'\0');
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(), static_cast<int>(wide.size()), lower.data(),
                  length, nullptr, nullptr, 0);
    return windows::narrow(lower);
}

}  // namespace palmshore::platform
