// The 0x200-byte header of a Wii U vWii NFS image (first part, hif_000000.nfs): "EGGS", the
// LBA ranges of stored 0x8000-byte disc blocks, "SGGE" at 0x1FC. Kept apart from the reader so
// the parsing can be checked (and fuzzed) on bytes alone.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "util/result.h"

namespace palmshore::disc {

struct NfsRange {
    std::uint32_t first_block = 0;
    std::uint32_t block_count = 0;
};

struct NfsHeader {
    std::vector<NfsRange> ranges;      // at most nfs_max_ranges
    std::uint64_t stored_blocks = 0;   // sum of the range counts
    std::uint64_t disc_blocks = 0;     // max(first + count): the image size is a lower bound
};

inline constexpr std::size_t nfs_header_size = 0x200;
inline constexpr std::size_t nfs_max_ranges = 61;
inline constexpr std::uint64_t nfs_block_size = 0x8000;
inline constexpr std::uint64_t nfs_part_size = 0xFA00000;  // every part but the last

// True for "EGGS" at 0 and, when the bytes reach that far, "SGGE" at 0x1FC and a range count
// that fits the header.
bool looks_like_nfs_header(std::span<const std::uint8_t> head);

// Errors: "NFS header truncated (...)", "not an NFS image (no EGGS magic)", "NFS header end
// marker SGGE missing", "NFS header lists N block ranges, at most 61 fit".
[[nodiscard]] Result<NfsHeader> parse_nfs_header(std::span<const std::uint8_t> bytes);

// The physical block (index in the files after the header) holding disc block `block`, or none
// when no range lists it (it reads as zeros).
std::optional<std::uint64_t> nfs_physical_block(const NfsHeader& header, std::uint64_t block);

}  // namespace palmshore::disc
