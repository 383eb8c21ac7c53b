// The two forms of extraction progress. Both receive (bytes written so far, total bytes) after
// every piece of a file that is written.
//
//   pipeline form: a fraction for the progress bar and the detail text "{written} of {total}";
//   console form:  "\r{written} / {total}   " on the error stream, at most one line per 64 MiB
//                  and once more when everything is written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace palmshore::disc {

using ProgressSink = std::function<void(std::uint64_t written, std::uint64_t total)>;

// written / total; a total of 0 counts as 1.
float extraction_fraction(std::uint64_t written, std::uint64_t total);
std::string extraction_detail(std::uint64_t written, std::uint64_t total);

// A ProgressSink for the console; `print` writes to the error stream.
class ConsoleProgress {
public:
    static constexpr std::uint64_t step = 0x4000000;  // 64 MiB

    explicit ConsoleProgress(std::function<void(std::string_view)> print) : print_(std::move(print)) {}
    void operator()(std::uint64_t written, std::uint64_t total);

private:
    std::function<void(std::string_view)> print_;
    std::uint64_t last_printed_ = 0;
};

}  // namespace palmshore::disc
