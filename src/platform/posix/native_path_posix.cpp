// POSIX side of platform/native_path.h: a path is its bytes, taken to be UTF-8.
#include "platform/native_path.h"

#include "platform/utf8.h"

namespace palmshore::platform {

std::string native_path_to_utf8(const std::filesystem::path& path) { return valid_utf8(path.native()); }

std::filesystem::path utf8_to_native_path(std::string_view text) { return std::filesystem::path(valid_utf8(text)); }

}  // namespace palmshore::platform
