// Strict UTF-8 validation (no overlong forms, no surrogates, nothing above U+10FFFF), for the
// disc header's id and title, which may hold any bytes.
#pragma once

#include <string_view>

namespace palmshore::disc {

bool is_valid_utf8(std::string_view text);

}  // namespace palmshore::disc
