// Windows side of platform/desktop.h: the fonts Windows installs for East Asian scripts, chosen by
// the character's script. The GUI toolkit skips a character that the chosen font lacks after all,
// so a wrong guess leaves its box and nothing worse.
#include <windows.h>

#include <span>

#include "platform/desktop.h"
#include "platform/folders.h"
#include "platform/user_interface.h"

namespace palmshore::platform {
namespace {

bool in(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

constexpr const wchar_t* hangul[] = {L"malgun.ttf", L"gulim.ttc"};
constexpr const wchar_t* kana[] = {L"YuGothM.ttc", L"meiryo.ttc", L"msgothic.ttc"};
constexpr const wchar_t* han[] = {L"msyh.ttc", L"simsun.ttc", L"YuGothM.ttc", L"msgothic.ttc", L"malgun.ttf"};
constexpr const wchar_t* other[] = {L"segoeui.ttf", L"seguisym.ttf", L"tahoma.ttf"};

std::span<const wchar_t* const> candidates(char32_t c) {
    if (in(c, 0x1100, 0x11FF) || in(c, 0x3130, 0x318F) || in(c, 0xAC00, 0xD7AF)) return hangul;
    if (in(c, 0x3040, 0x30FF) || in(c, 0x31F0, 0x31FF) || in(c, 0xFF65, 0xFF9F)) return kana;
    if (in(c, 0x2E80, 0x2FFF) || in(c, 0x3000, 0x303F) || in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) ||
        in(c, 0xF900, 0xFAFF) || in(c, 0xFF00, 0xFFEF))
        return han;
    return other;
}

}  // namespace

std::optional<FontFace> font_for_character(char32_t character) {
    const auto folder = system_fonts_folder();
    if (!folder) return std::nullopt;
    for (const wchar_t* name : candidates(character)) {
        const std::filesystem::path file = *folder / name;
        if (target_kind(file) == EntryKind::file) return FontFace{file, 0};
    }
    return std::nullopt;
}

}  // namespace palmshore::platform
