// Windows side of platform/native_path.h: a path is UTF-16, converted through win_text.
#include "platform/native_path.h"

#include "platform/windows/win_text.h"

namespace palmshore::platform {

std::string native_path_to_utf8(const std::filesystem::path& path) { return windows::narrow(path.native()); }

std::filesystem::path utf8_to_native_path(std::string_view text) { return std::filesystem::path(windows::widen(text)); }

}  // namespace palmshore::platform
