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

bool user_interface_is_spanish() {
    // The low 10 bits are the primary language, whatever the region.
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_SPANISH;
}

}  // namespace palmshore::platform
