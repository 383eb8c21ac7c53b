// Windows side only: UTF-16 <-> UTF-8 conversion and system error text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace palmshore::platform::windows {

// Never fail: an unpaired surrogate becomes U+FFFD in narrow(), an ill-formed UTF-8 sequence
// becomes U+FFFD in widen(), one per maximal ill-formed part.
std::string narrow(std::wstring_view wide);
std::wstring widen(std::string_view utf8);
// The text as UTF-8, or nothing when it holds an unpaired surrogate, for values that must be
// taken exactly or not at all.
std::optional<std::string> narrow_exact(std::wstring_view wide);
// The calling thread's last error as a std::error_code with the system's message.
std::error_code last_error();

}  // namespace palmshore::platform::windows
