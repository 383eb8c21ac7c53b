// What the user's desktop says about how the window should look and speak.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace palmshore::platform {

// The folder of the system's installed fonts: %WINDIR%\Fonts on Windows (C:\Windows when WINDIR
// is not set). Elsewhere only a WINDIR that is set counts, since the window's fonts are the
// Windows ones; nothing otherwise.
std::optional<std::filesystem::path> system_fonts_folder();

// The primary language of the user's interface as its two small letters ("es", "pt"), whatever
// the region. Windows asks for the user's default UI language; elsewhere LC_ALL, LC_MESSAGES and
// then LANG decide, the first of them that is set and not empty. Nothing when no setting names one.
std::optional<std::string> user_interface_language();

}  // namespace palmshore::platform
