/*
 * Reads the 32-byte table of four groups, bounds-checks and reads each non-empty group's entry
 * array, and appends its entries in order; find_game_partition then picks from that list.
 */
#include "disc/wii_partition_table.h"

#include <array>

#include <fmt/format.h>

#include "disc/byte_order.h"

namespace palmshore::disc {

Result<std::vector<PartitionEntry>> read_partition_table(DiscReader& reader) {
    std::array<std::uint8_t, 0x20> groups{};
    if (reader.disc_size() < partition_table_offset + groups.size())
        return fail("the partition table lies past the end of the disc");
    if (auto read = reader.read(partition_table_offset, groups); !read) return fail(read.error());

    std::vector<PartitionEntry> entries;
    for (int group = 0; group < 4; ++group) {
        // Group g spans bytes 8g to 8g+7, a count and then its array's offset: group 2 reads its
        // count at byte 16 and its offset at byte 20.
        std::uint32_t count = load_be32(&groups[8 * group]);
        std::uint64_t array_offset = load_shifted(&groups[8 * group + 4]);
        // An empty group is skipped before its offset is checked, so any offset is accepted there.
        if (count == 0) continue;
        // The cap bounds one array to 8 × 1024 = 8,192 bytes before anything is allocated.
        if (count > max_partitions_per_group)
            return fail(fmt::format("partition table group {} claims {} partitions", group, count));
        std::uint64_t array_size = 8 * std::uint64_t{count};
        // Subtracting from the disc size, instead of adding offset and size, cannot overflow.
        if (array_offset > reader.disc_size() || array_size > reader.disc_size() - array_offset)
            return fail(fmt::format("partition table group {} lies past the end of the disc", group));
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(array_size));
        if (auto read = reader.read(array_offset, bytes); !read) return fail(read.error());
        for (std::uint32_t i = 0; i < count; ++i)
            entries.push_back(PartitionEntry{load_shifted(&bytes[8 * i]), load_be32(&bytes[8 * i + 4])});
    }
    return entries;
}

Result<std::uint64_t> find_game_partition(DiscReader& reader) {
    auto entries = read_partition_table(reader);
    if (!entries) return fail(entries.error());
    // The first data-type entry in group and table order wins; any later data partition is
    // ignored.
    for (const PartitionEntry& entry : *entries)
        if (entry.type == data_partition_type) return entry.offset;
    return fail("the disc has no game (data) partition");
}

}  // namespace palmshore::disc
