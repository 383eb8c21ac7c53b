// A partition as it starts on disc: ticket, TMD/certificate/H3/data placement, title key, then
// the system files inside its (unencrypted, flat) data, all from the input.
#include <cstdint>
#include <vector>

#include "disc/disc_header.h"
#include "disc/memory_reader.h"
#include "disc/partition_files.h"
#include "disc/wii_partition.h"
#include "disc/wii_ticket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace palmshore::disc;
    if (size == 0) return 0;
    // The first byte picks how the data area is stored.
    DiscHeader header;
    header.no_hashes = data[0] & 1;
    header.no_encryption = data[0] & 2;
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    if (auto ticket = parse_ticket(bytes)) (void)decrypt_title_key(*ticket);
    MemoryReader reader(std::move(bytes));
    auto partition = WiiPartition::open(reader, header, 0);
    if (!partition) return 0;
    (void)read_partition_files(*partition, reader);
    return 0;
}
