// Windows side of platform/user_interface.h.
#include "platform/user_interface.h"

#include <windows.h>

#include "platform/environment.h"
#include "platform/windows/win_text.h"

namespace palmshore::platform {

std::optional<std::filesystem::path> system_fonts_folder() {
    std::filesystem::path folder = L"C:\\Windows";
    if (auto value = environment_variable("WINDIR"); value && !value->empty())
        folder = windows::widen(*value);
    return folder / L"Fonts";
}

std::optional<std::string> user_interface_language() {
    // The low 10 bits are the primary language, whatever the region; LOCALE_SISO639LANGNAME gives
    // its two letters.
    const LANGID language = PRIMARYLANGID(GetUserDefaultUILanguage());
    wchar_t name[9] = {};
    if (GetLocaleInfoW(MAKELCID(MAKELANGID(language, SUBLANG_DEFAULT), SORT_DEFAULT), LOCALE_SISO639LANGNAME, name,
                       9) == 0)
        return std::nullopt;
    std::string letters;
    for (const wchar_t* c = name; *c != 0; ++c) letters += static_cast<char>(*c < 0x80 ? *c : '?');
    return letters;
}

}  // namespace palmshore::platform
