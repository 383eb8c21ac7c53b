// Paths to UTF-8 text and back, in the system's own path form. util/path_text.h is the door the
// rest of the launcher uses; this is the system-specific half behind it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace palmshore::platform {

// Neither function throws, whatever the input: the standard library's own conversions throw on
// MinGW when a name is not valid Unicode, and a throw at start-up, before any console or window
// exists, would end the launcher without a word.

// The path as UTF-8 text. Windows: an unpaired surrogate becomes U+FFFD. POSIX: the bytes, with
// every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string native_path_to_utf8(const std::filesystem::path& path);

// A path from UTF-8 text; ill-formed sequences become U+FFFD first, on both systems.
std::filesystem::path utf8_to_native_path(std::string_view text);

}  // namespace palmshore::platform
