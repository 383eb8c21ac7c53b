// UTF-8 checks and repair shared by both sides of the platform layer and everything above it.
//
// The launcher's text is UTF-8 throughout, but text from outside (a hand-edited file, a file
// name, an environment value) may hold any bytes. Such text is either refused (is_valid_utf8) or
// repaired (valid_utf8), never passed on broken: a library that converts it later may throw.
#pragma once

#include <string>
#include <string_view>

namespace palmshore::platform {

// True when `text` is well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// `text` with every ill-formed sequence replaced by U+FFFD, one per maximal ill-formed part as
// the Unicode standard recommends (so "\xE2\x82" at the end gives one, "\xC0\xAF" two).
// Well-formed text comes back unchanged.
std::string valid_utf8(std::string_view text);

}  // namespace palmshore::platform
