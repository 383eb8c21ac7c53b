#include "download/entry_path.h"

#include "util/path_text.h"

namespace palmshore {

std::optional<std::filesystem::path> safe_relative_path(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;
    std::filesystem::path result;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view part = name.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        // ".." climbs out; a colon would make a drive ("C:") or an alternate data stream on Windows.
        if (part == ".." || part.find(':') != std::string_view::npos) return std::nullopt;
        if (part.find('\0') != std::string_view::npos) return std::nullopt;
        result /= text_path(part);
    }
    if (result.empty()) return std::nullopt;
    return result;
}

}  // namespace palmshore
