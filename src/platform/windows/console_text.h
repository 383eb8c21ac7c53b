// Windows side only: UTF-8 text on its way to a console, which takes UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace palmshore::platform::windows {

// The UTF-16 for `utf8`, taken after the `pending` bytes that an earlier piece ended with. A
// character whose bytes are split across two writes (a progress line cut at a buffer's end, a
// name written in parts) would otherwise reach the console as two U+FFFD. So bytes at the end
// that begin a character without finishing it stay in `pending` (at most three) for the next
// piece; everything else is converted, ill-formed bytes as U+FFFD.
std::wstring console_piece(std::string& pending, std::string_view utf8);

}  // namespace palmshore::platform::windows
