// What the build screen makes of the progress record beside drawing it: the time left as words,
// and the text that "Copy log" puts on the clipboard.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "texts/language.h"

namespace palmshore {

// "{} s" under a minute, "{} min" (rounded up) under an hour, else "{} h {} min", in `language`.
std::string time_left_text(std::uint64_t seconds, Language language);

// The last `keep` lines of the log file joined with "\r\n", for a paste into a report or a chat.
// A file that cannot be read gives an empty text.
inline constexpr std::size_t copied_log_lines = 300;
std::string log_for_clipboard(const std::filesystem::path& log, std::size_t keep = copied_log_lines);

// The folder that "Open log folder" opens: the log's own folder.
std::filesystem::path log_folder(const std::filesystem::path& log);

}  // namespace palmshore
