// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF): the test a file must
// pass to be read as text, and the repair a path needs before it is written into one.
#pragma once

#include <string>
#include <string_view>

namespace palmshore {

bool is_utf8(std::string_view bytes);

// The bytes with every sequence that is not UTF-8 replaced by U+FFFD.
std::string utf8_replacing_invalid(std::string_view bytes);

}  // namespace palmshore
