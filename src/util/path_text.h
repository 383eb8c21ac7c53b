// Paths as UTF-8 text and back: the one door between the two. Paths are Windows wide strings or
// POSIX bytes; everything the launcher prints, stores in JSON, passes to fmt or reads from a file
// or the command line goes through these two functions, never through the standard library's
// own conversions (u8string(), string(), u8path, path(std::string)), which throw on MinGW when a
// name is not valid Unicode.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace palmshore {

// The path as UTF-8 text. What is not valid Unicode (an unpaired surrogate on Windows, bytes that
// are not UTF-8 on POSIX) becomes U+FFFD. Never throws.
std::string path_text(const std::filesystem::path& path);

// A path from UTF-8 text; ill-formed sequences become U+FFFD. Never throws.
std::filesystem::path text_path(std::string_view text);

// The path made absolute against the current folder without touching the file system: no links
// resolved, no ".." folded, the path need not exist. An empty path stays empty.
std::filesystem::path lexically_absolute(const std::filesystem::path& path);

}  // namespace palmshore
