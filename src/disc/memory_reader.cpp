/*
 * Serves disc reads from a byte vector it owns, with the same end check as a file. clone() copies
 * the whole vector into a new reader.
 */
#include "disc/memory_reader.h"

#include <algorithm>

#include <fmt/format.h>

namespace palmshore::disc {

Status MemoryReader::read(std::uint64_t offset, std::span<std::uint8_t> out) {
    // The check avoids overflowing offset + size, and reading zero bytes at the end succeeds.
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset)
        return fail(fmt::format("read past the end of the disc at offset {:#x}", offset));
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return {};
}

Result<std::unique_ptr<DiscReader>> MemoryReader::clone() const { return std::make_unique<MemoryReader>(bytes_); }

}  // namespace palmshore::disc
