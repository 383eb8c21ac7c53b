// Shift-JIS text, as the file tables of GameCube and Wii discs hold their names. The names
// carry no encoding mark; code page 932 (Microsoft's Shift-JIS, which the disc tools of both
// consoles use) is the one that reads Japanese names right and leaves ASCII as it is.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace palmshore::platform {

// `bytes` in code page 932 as UTF-8. Errors: std::errc::illegal_byte_sequence for bytes that
// are no text in that code page (a lead byte without its second byte, an undefined pair); the
// system's own error when it offers no conversion at all.
//
// The two systems agree on every defined character; they differ on a few single bytes that
// code page 932 leaves undefined (0x80, 0xA0, 0xFD to 0xFF), which Windows maps to private
// characters and glibc refuses.
std::expected<std::string, std::error_code> shift_jis_to_utf8(std::string_view bytes);

}  // namespace palmshore::platform
