// Ninja's status lines ("[12/345] Building CXX object ...") read as the compile's progress.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace palmshore {

struct StepCount {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

// The counts of a line that begins with "[done/total]". Each count may be surrounded by white
// space and carry one leading "+"; anything else (no "]", no "/", a letter, a sign other than
// "+", a number past 64 bits) gives nothing, so ordinary output never moves the progress bar.
std::optional<StepCount> parse_step_count(std::string_view line);

}  // namespace palmshore
