/*
 * Recognises and parses the header of an NFS image. It checks the start and end magics, then reads
 * up to 61 big-endian (first block, count) pairs. It totals the stored blocks and the highest
 * block end. nfs_physical_block() finds a disc block's stored index by adding up the counts of the
 * ranges before the one that holds it.
 */
#include "disc/nfs_header.h"

#include <fmt/format.h>

#include <algorithm>

namespace palmshore::disc {

namespace {

// This is a big-endian read, and the caller must ensure bytes at..at+3 exist.
std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

constexpr std::uint32_t start_magic = 0x45474753;  // "EGGS"
constexpr std::uint32_t end_magic = 0x53474745;    // "SGGE"

}  // namespace

bool looks_like_nfs_header(std::span<const std::uint8_t> head) {
    if (head.size() < 4 || be32(head, 0) != start_magic) return false;
    // Each check applies only when the head reaches that far, so a 4-byte head holding just the
    // magic passes.
    if (head.size() >= 0x14 && be32(head, 0x10) > nfs_max_ranges) return false;
    if (head.size() >= nfs_header_size && be32(head, 0x1FC) != end_magic) return false;
    return true;
}

Result<NfsHeader> parse_nfs_header(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < nfs_header_size)
        return fail(fmt::format("NFS header truncated ({} bytes, {} needed)", bytes.size(), nfs_header_size));
    if (be32(bytes, 0) != start_magic) return fail("not an NFS image (no EGGS magic)");
    if (be32(bytes, 0x1FC) != end_magic) return fail("NFS header end marker SGGE missing");
    const std::uint32_t count = be32(bytes, 0x10);
    if (count > nfs_max_ranges)
        return fail(fmt::format("NFS header lists {} block ranges, at most {} fit", count, nfs_max_ranges));
    NfsHeader header;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Entry i is at 0x14 + 8i; 61 entries end at 0x1FC, where the end magic sits.
        const NfsRange range{be32(bytes, 0x14 + i * 8), be32(bytes, 0x18 + i * 8)};
        header.ranges.push_back(range);
        header.stored_blocks += range.block_count;
        // Empty ranges do not extend disc_blocks. The sum is taken in 64 bits so a range ending
        // past 2^32 does not wrap.
        if (range.block_count > 0)
            header.disc_blocks = std::max(header.disc_blocks, std::uint64_t{range.first_block} + range.block_count);
    }
    return header;
}

std::optional<std::uint64_t> nfs_physical_block(const NfsHeader& header, std::uint64_t block) {
    std::uint64_t base = 0;
    for (const NfsRange& range : header.ranges) {
        // Ranges are searched in order and the first match wins. For example, with {0,4} and
        // {10,2}, block 11 maps to 4 + 1 = 5, and block 5 maps to none.
        if (block >= range.first_block && block < std::uint64_t{range.first_block} + range.block_count)
            return base + (block - range.first_block);
        base += range.block_count;
    }
    return std::nullopt;
}

}  // namespace palmshore::disc
