// POSIX side of platform/user_interface.h.
#include "platform/user_interface.h"

#include <cstdlib>
#include <string_view>

namespace palmshore::platform {

std::optional<std::filesystem::path> system_fonts_folder() {
    const char* windir = std::getenv("WINDIR");
    if (windir == nullptr || *windir == '\0') return std::nullopt;
    return std::filesystem::path(windir) / "Fonts";
}

std::optional<std::string> user_interface_language() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        // "es_AR.UTF-8@euro": the language is what comes before the territory, codeset and modifier.
        std::string_view locale = value;
        std::string language(locale.substr(0, locale.find_first_of("_.@")));
        for (char& c : language)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // "C" and "POSIX" name no language.
        if (language.empty() || language == "c" || language == "posix") return std::nullopt;
        return language;
    }
    return std::nullopt;
}

}  // namespace palmshore::platform
