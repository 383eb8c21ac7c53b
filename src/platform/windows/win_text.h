// Windows side only: UTF-16 <-> UTF-8 conversion and system error text.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace palmshore::platform::windows {

std::string narrow(std::wstring_view wide);
std::wstring widen(std::string_view utf8);
// The calling thread's last error as a std::error_code with the system's message.
std::error_code last_error();

}  // namespace palmshore::platform::windows
