// Paths as UTF-8 text and back. Paths are Windows wide strings or POSIX bytes; everything the
// launcher prints, stores in JSON or passes to fmt goes through these two functions.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace palmshore {

// The path as UTF-8. On Windows, unpaired surrogates become U+FFFD; on POSIX the bytes are kept.
std::string path_text(const std::filesystem::path& path);

// A path from UTF-8 text.
std::filesystem::path text_path(std::string_view text);

// The path made absolute against the current folder without touching the file system: no links
// resolved, no ".." folded, the path need not exist. An empty path stays empty.
std::filesystem::path lexically_absolute(const std::filesystem::path& path);

}  // namespace palmshore
