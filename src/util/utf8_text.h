// Text from bytes that ought to be UTF-8 but may not be, such as what a build tool prints.
#pragma once

#include <string>
#include <string_view>

namespace palmshore {

// Appends `bytes` to `text`, every maximal ill-formed subsequence replaced by one U+FFFD (the
// Unicode standard's recommended practice, which also keeps a torn multi-byte letter at the end
// of a line to one replacement). Overlong forms, surrogates and values past U+10FFFF are invalid.
void append_valid_utf8(std::string& text, std::string_view bytes);

inline std::string valid_utf8(std::string_view bytes) {
    std::string text;
    append_valid_utf8(text, bytes);
    return text;
}

}  // namespace palmshore
