// The Wii partition table at disc offset 0x40000 (formats/wii-disc.md 7.1): four groups, each a
// count and the offset of an array of (partition offset, type) entries.
//
// Errors: a table that lies past the end of the disc, or a group count larger than the disc
// could hold ("partition table group 0 claims 100000 partitions").
#pragma once

#include <cstdint>
#include <vector>

#include "disc/disc_reader.h"

namespace palmshore::disc {

inline constexpr std::uint64_t partition_table_offset = 0x40000;
inline constexpr std::uint32_t data_partition_type = 0;
// No real disc has more than a handful; this bounds what a damaged count can make us read.
inline constexpr std::uint32_t max_partitions_per_group = 1024;

struct PartitionEntry {
    std::uint64_t offset;  // disc offset of the partition header
    std::uint32_t type;    // 0 data (the game), 1 update, 2 channel
};

// Every entry of the four groups, in group and table order.
[[nodiscard]] Result<std::vector<PartitionEntry>> read_partition_table(DiscReader& reader);

// The disc offset of the first partition of the data kind.
[[nodiscard]] Result<std::uint64_t> find_game_partition(DiscReader& reader);

}  // namespace palmshore::disc
