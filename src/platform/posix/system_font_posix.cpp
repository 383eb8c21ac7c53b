// POSIX side of platform/desktop.h: fontconfig's best match for a character, the way the
// desktop's own programs find a font for a script they were not told about.
#include <fontconfig/fontconfig.h>

#include <mutex>

#include "platform/desktop.h"

namespace palmshore::platform {

std::optional<FontFace> font_for_character(char32_t character) {
    // The library's default configuration is loaded once and kept; its calls are not safe to run
    // from two threads at once.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (FcInit() == FcFalse) return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, static_cast<FcChar32>(character));
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcCharSetDestroy(wanted);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return std::nullopt;
    // The match is the closest font, not necessarily one with the character.
    std::optional<FontFace> face;
    FcCharSet* has = nullptr;
    FcChar8* file = nullptr;
    FcBool scalable = FcFalse;
    int index = 0;
    if (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch &&
        FcCharSetHasChar(has, static_cast<FcChar32>(character)) &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetBool(match, FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        face = FontFace{std::filesystem::path(reinterpret_cast<const char*>(file)), index & 0xFFFF};
    }
    FcPatternDestroy(match);
    return face;
}

}  // namespace palmshore::platform
