/*
 * Formats extraction progress as a bar fraction, a size text, and console lines held back to one
 * per step.
 */
#include "disc/extract_progress.h"

#include <fmt/format.h>

#include "util/format_size.h"

namespace palmshore::disc {

float extraction_fraction(std::uint64_t written, std::uint64_t total) {
    // Divides in double and then narrows; (0, 0) gives 0 instead of dividing by zero.
    return static_cast<float>(static_cast<double>(written) / static_cast<double>(total == 0 ? 1 : total));
}

std::string extraction_detail(std::uint64_t written, std::uint64_t total) {
    return fmt::format("{} of {}", format_size(written), format_size(total));
}

void ConsoleProgress::operator()(std::uint64_t written, std::uint64_t total) {
    // Prints when done, or once written is a full step past the last print: calls at 10 then 70
    // MiB print only at 70.
    if (written != total && written - last_printed_ < step) return;
    last_printed_ = written;
    print_(fmt::format("\r{} / {}   ", format_size(written), format_size(total)));
}

}  // namespace palmshore::disc
