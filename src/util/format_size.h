#pragma once

#include <cstdint>
#include <string>

namespace palmshore {

// A byte count for people: "1023 B", "1.0 KB", "1.4 GB". Units are powers of 1024 written
// KB, MB, GB and TB, the way Windows Explorer writes them; TB is the largest.
std::string format_size(std::uint64_t bytes);

}  // namespace palmshore
