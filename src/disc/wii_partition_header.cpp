#include "disc/wii_partition_header.h"

#include <algorithm>

#include <fmt/format.h>

#include "disc/byte_order.h"
#include "disc/disc_sizes.h"

namespace palmshore::disc {
namespace {

Status check_area(std::string_view what, std::uint64_t start, std::uint64_t size, std::uint64_t disc_size) {
    if (start > disc_size || size > disc_size - start)
        return fail(fmt::format("the partition's {} lies past the end of the disc", what));
    return {};
}

}  // namespace

Result<PartitionHeader> read_partition_header(DiscReader& reader, std::uint64_t partition_offset) {
    std::uint64_t disc_size = reader.disc_size();
    if (auto inside = check_area("header", partition_offset, partition_header_size, disc_size); !inside)
        return fail(inside.error());
    std::array<std::uint8_t, partition_header_size> bytes{};
    if (auto read = reader.read(partition_offset, bytes); !read) return fail(read.error());

    PartitionHeader header;
    header.offset = partition_offset;
    std::copy_n(bytes.begin(), ticket_size, header.ticket.begin());
    header.tmd_size = load_be32(&bytes[0x2A4]);
    header.tmd_offset = load_shifted(&bytes[0x2A8]);
    header.cert_size = load_be32(&bytes[0x2AC]);
    header.cert_offset = load_shifted(&bytes[0x2B0]);
    header.h3_offset = load_shifted(&bytes[0x2B4]);
    header.data_offset = load_shifted(&bytes[0x2B8]);
    header.data_size = load_shifted(&bytes[0x2BC]);

    if (header.tmd_size > max_tmd_size) return fail(fmt::format("the partition's TMD size {} is too large", header.tmd_size));
    if (header.cert_size > max_cert_size)
        return fail(fmt::format("the partition's certificate chain size {} is too large", header.cert_size));
    // A container that stores only the disc's start (NFS) may end before the data area does; the
    // data is read through the container, which fills what it lacks with zeros, so there it only
    // has to fit on the largest disc. The TMD, certificates and H3 table are read as stored.
    const std::uint64_t data_end = reader.stores_only_a_prefix() ? std::max(disc_size, wii_dual_layer_size) : disc_size;
    struct Area {
        std::string_view what;
        std::uint64_t offset, size, disc_end;
    };
    const Area areas[] = {
        {"TMD", header.tmd_offset, header.tmd_size, disc_size},
        {"certificate chain", header.cert_offset, header.cert_size, disc_size},
        {"H3 table", header.h3_offset, header.h3_offset == 0 ? 0 : h3_table_size, disc_size},
        {"data", header.data_offset, header.data_size, data_end},
    };
    for (const Area& area : areas) {
        // Relative to the partition, so that no sum can overflow.
        if (auto inside = check_area(area.what, area.offset, area.size, area.disc_end - partition_offset); !inside)
            return fail(inside.error());
    }
    return header;
}

}  // namespace palmshore::disc
