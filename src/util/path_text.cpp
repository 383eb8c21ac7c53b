/*
 * Converts between paths and UTF-8 text through the platform layer, and makes paths absolute
 * without resolving them.
 */
#include "util/path_text.h"

#include <system_error>

#include "platform/native_path.h"

namespace palmshore {

std::string path_text(const std::filesystem::path& path) { return platform::native_path_to_utf8(path); }

std::filesystem::path text_path(std::string_view text) { return platform::utf8_to_native_path(text); }

std::filesystem::path lexically_absolute(const std::filesystem::path& path) {
    if (path.empty() || path.is_absolute()) return path;
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // When the current folder cannot be found, the relative path comes back unchanged.
    return error ? path : absolute;
}

}  // namespace palmshore
