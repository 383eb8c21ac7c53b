// The partition table and the partition header: the input is the disc from offset 0x40000 on,
// so the four group entries come first and the arrays and partitions follow.
#include <cstdint>
#include <vector>

#include "disc/memory_reader.h"
#include "disc/wii_partition_header.h"
#include "disc/wii_partition_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace palmshore::disc;
    std::vector<std::uint8_t> disc(partition_table_offset + size);
    std::copy(data, data + size, disc.begin() + partition_table_offset);
    MemoryReader reader(std::move(disc));
    auto entries = read_partition_table(reader);
    if (!entries) return 0;
    for (const PartitionEntry& entry : *entries) (void)read_partition_header(reader, entry.offset);
    return 0;
}
