// Windows side only: what the launcher says when Windows lacks a DLL or function it imports lazily.
#pragma once

#include <string>
#include <string_view>

namespace palmshore::platform::windows {

// "Windows is missing {DLL} ({function}); the launcher cannot start."
std::wstring delay_load_failure_text(std::string_view dll, std::string_view function);

}  // namespace palmshore::platform::windows
