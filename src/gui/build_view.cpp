#include "gui/build_view.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "platform/input_file.h"
#include "texts/message.h"

namespace palmshore {

std::string time_left_text(std::uint64_t seconds, Language language) {
    if (seconds < 60) return render_text("time.seconds", language, {{"seconds", seconds}});
    if (seconds < 3600) return render_text("time.minutes", language, {{"minutes", (seconds + 59) / 60}});
    return render_text("time.hours", language, {{"hours", seconds / 3600}, {"minutes", seconds % 3600 / 60}});
}

std::string log_for_clipboard(const std::filesystem::path& log, std::size_t keep) {
    // Read backwards from the end until the tail holds enough lines: a long build's log is never
    // held whole, and a line of megabytes (a tool gone astray) stops the reading at 8 MiB.
    constexpr std::uint64_t piece = 64 * 1024, most = 8u << 20;
    std::string bytes;
    bool whole = true;
    if (auto file = platform::InputFile::open(log)) {
        const std::uint64_t size = file->size().value_or(0);
        std::uint64_t start = size;
        std::size_t ends = 0;  // line ends read, but for the one that ends the file
        while (start > 0 && size - start < most && ends < keep) {
            const std::uint64_t length = std::min(piece, start);
            std::string chunk(static_cast<std::size_t>(length), '\0');
            auto got = file->read_at(start - length, std::span(reinterpret_cast<std::uint8_t*>(chunk.data()), chunk.size()));
            if (!got || *got != length) break;
            ends += static_cast<std::size_t>(std::ranges::count(chunk, '\n')) - (start == size && chunk.ends_with('\n'));
            start -= length;
            bytes.insert(0, chunk);
        }
        whole = start == 0;
    }
    std::deque<std::string> tail;
    std::size_t line_start = 0;
    // Unless the reading reached the file's start, the first line is only the end of one.
    if (!whole) line_start = bytes.find('\n') == std::string::npos ? bytes.size() : bytes.find('\n') + 1;
    while (line_start < bytes.size()) {
        std::size_t end = bytes.find('\n', line_start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(line_start, end - line_start);
        if (line.ends_with('\r')) line.pop_back();
        tail.push_back(std::move(line));
        if (tail.size() > keep) tail.pop_front();
        line_start = end + 1;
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
