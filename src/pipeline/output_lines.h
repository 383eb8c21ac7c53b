// A child's output bytes cut into the lines that the run log and the progress record show.
//
// Lines end at each line feed, which is dropped together with any carriage returns before it
// (so "a\r\r\n" is "a"), and are turned into valid UTF-8. A tool that prints without line feeds
// (a progress bar, a binary dump) must not fill the memory: a line that grows past
// max_line_bytes is cut there, at a letter boundary, and continues as the next line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace palmshore {

inline constexpr std::size_t max_line_bytes = 64 * 1024;

class LineSplitter {
public:
    // Appends the lines that `bytes` completes to `lines`; an unfinished line waits for more.
    void feed(std::string_view bytes, std::vector<std::string>& lines);
    // At the end of the output: the unfinished line, if it holds anything.
    void finish(std::vector<std::string>& lines);

private:
    std::string pending_;
};

}  // namespace palmshore
