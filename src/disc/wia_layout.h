// What a WIA or RVZ file stores where: its headers and tables, read and checked once per file
// and then shared, read-only, by the reader and its clones (formats/wia-rvz.md sections 2-7).
//
// read_layout() checks everything a later read relies on: both header hashes, the file size,
// the versions, the method and chunk size, the partition-entry hash, and that every table and
// group lies inside the file and every entry has the groups it needs. Counts and sizes are capped
// at values no real disc comes near, so a damaged header cannot make a reader allocate without
// bound; the chunk size is not, since groups are decoded a window at a time (wia_group_cache.h).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "disc/wia_file.h"
#include "disc/wia_format.h"
#include "util/result.h"

namespace palmshore::disc::wia {

// Caps for values that only damaged files exceed: the largest disc is about 8.5 GB. An RVZ group
// stored without compression must fit the 31 bits of its stored-size field (bit 31 says whether
// it is compressed), so an RVZ chunk cannot reach 2 GiB; a WIA chunk may be anything its 32-bit
// field holds.
inline constexpr std::uint64_t max_rvz_chunk_size = 0x7FFFFFFF;
inline constexpr std::uint64_t max_disc_size = 0x400000000;      // 16 GiB
inline constexpr std::uint32_t max_raw_entries = 0x10000;

struct GroupEntry {
    std::uint64_t offset = 0;       // in the file
    std::uint32_t stored_size = 0;  // 0: all zero bytes
    bool compressed = true;         // false: stored as is whatever the file's method (RVZ)
    std::uint32_t packed_size = 0;  // RVZ packed payload size; 0: not packed
};

// Disc bytes [begin, end) outside partition data, in groups laid out from `base`.
struct RawRegion {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::uint64_t base = 0;  // begin rounded down to a cluster
    std::uint32_t first_group = 0;
    std::uint32_t group_count = 0;
};

// Partition data bytes [begin, end) (hash blocks removed), in groups laid out from `begin`.
struct PartitionRegion {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::uint32_t first_group = 0;
    std::uint32_t group_count = 0;
};

struct PartitionLayout {
    std::uint64_t disc_begin = 0;  // disc offset of the partition's data area (its first cluster)
    std::uint64_t disc_end = 0;    // end of the data area on the disc
    std::uint64_t data_size = 0;   // partition data bytes: 0x7C00 per cluster
    std::array<PartitionRegion, 2> regions{};
    std::size_t region_count = 0;
};

struct Layout {
    bool rvz = false;
    Method method = Method::none;
    std::vector<std::uint8_t> compressor_data;
    std::uint64_t chunk_size = 0;            // disc bytes per raw-data group
    std::uint64_t partition_chunk_size = 0;  // partition data bytes per partition group
    std::uint32_t exception_lists = 0;       // lists at the start of each partition group
    std::uint64_t disc_size = 0;
    std::array<std::uint8_t, 0x80> disc_head{};
    std::vector<RawRegion> raw;                   // sorted by begin
    std::vector<PartitionLayout> partitions;      // sorted by disc_begin
    std::vector<GroupEntry> groups;
    std::uint64_t max_stream = 0;  // most bytes one group's decompressed stream may hold
};

// Reads and checks the headers and tables. Errors are reason texts ("header 1 SHA-1 mismatch").
[[nodiscard]] Result<Layout> read_layout(WiaFile& file);

}  // namespace palmshore::disc::wia
