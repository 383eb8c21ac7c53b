// The unencrypted header of a Wii partition (formats/wii-disc.md 8.1): the ticket, then where
// the TMD, certificate chain, H3 table and encrypted data lie, relative to the partition start.
// Every area is checked against the disc size when the header is read, so later reads cannot
// be sent past the end by a damaged header; only the data area of a container that stores a
// prefix of the disc may extend past what is stored (disc_reader.h).
#pragma once

#include <array>
#include <cstdint>

#include "disc/disc_reader.h"
#include "disc/wii_ticket.h"

namespace palmshore::disc {

inline constexpr std::size_t partition_header_size = 0x2C0;
inline constexpr std::uint64_t h3_table_size = 0x18000;
// A TMD with every one of its 65,535 possible contents is under 2.4 MB; certificate chains are
// a few KB. Larger sizes are damage and are refused before anything is allocated.
inline constexpr std::uint64_t max_tmd_size = 0x260000;
inline constexpr std::uint64_t max_cert_size = 0x100000;

struct PartitionHeader {
    std::uint64_t offset = 0;  // disc offset of the partition
    std::array<std::uint8_t, ticket_size> ticket{};
    std::uint64_t tmd_size = 0, tmd_offset = 0;
    std::uint64_t cert_size = 0, cert_offset = 0;
    std::uint64_t h3_offset = 0;
    std::uint64_t data_offset = 0, data_size = 0;  // the encrypted area, hash blocks included
};

[[nodiscard]] Result<PartitionHeader> read_partition_header(DiscReader& reader, std::uint64_t partition_offset);

}  // namespace palmshore::disc
