#include "gui/build_view.h"

#include <deque>
#include <fstream>
#include <string_view>

#include <fmt/format.h>

namespace palmshore {

std::string time_left_text(std::uint64_t seconds) {
    if (seconds < 60) return fmt::format("{} s", seconds);
    if (seconds < 3600) return fmt::format("{} min", (seconds + 59) / 60);
    return fmt::format("{} h {} min", seconds / 3600, seconds % 3600 / 60);
}

std::string log_for_clipboard(const std::filesystem::path& log, std::size_t keep) {
    // Read line by line, keeping only the tail: a long build's log is never held whole.
    std::ifstream file(log, std::ios::binary);
    std::deque<std::string> tail;
    std::string line;
    while (file && std::getline(file, line)) {
        if (line.ends_with('\r')) line.pop_back();
        tail.push_back(std::move(line));
        if (tail.size() > keep) tail.pop_front();
    }
    std::string text;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (i > 0) text += "\r\n";
        text += tail[i];
    }
    return text;
}

std::filesystem::path log_folder(const std::filesystem::path& log) {
    return log.has_parent_path() ? log.parent_path() : log;
}

}  // namespace palmshore
