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
// Bytes that a console program wrote into a pipe, as UTF-8: taken as UTF-8 when they are valid
// UTF-8, else read in the console's OEM code page (437, 850), in which Windows PowerShell writes
// its error stream under CREATE_NO_WINDOW, so that a Spanish system's "ubicación" stays
// readable. Never fails.
std::string console_bytes_text(std::string_view bytes);
// The calling thread's last error as a std::error_code with the system's message.
std::error_code last_error();

}  // namespace palmshore::platform::windows
