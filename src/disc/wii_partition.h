// The decrypted user data of one Wii partition (formats/wii-disc.md 8.5, 8.8): what the
// partition's boot.bin, FST and file offsets count in, 0x7C00 bytes per 0x8000-byte cluster.
//
// Clusters of ISO, WBFS, CISO and GCZ images are decrypted here with the title key; readers
// that store partitions decrypted (WIA, RVZ, NFS) are asked through read_partition_data()
// instead. Discs flagged at 0x60/0x61 (no hashes, no encryption) are read as they are stored.
//
// A WiiPartition borrows the DiscReader given to open() and is used from one thread; with_reader()
// makes another view of the same partition over a cloned reader for a worker thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "disc/aes_cbc.h"
#include "disc/disc_header.h"
#include "disc/disc_reader.h"
#include "disc/wii_partition_header.h"

namespace palmshore::disc {

inline constexpr std::uint64_t cluster_size = 0x8000;
inline constexpr std::uint64_t cluster_data_size = 0x7C00;

class WiiPartition {
public:
    // Reads the partition header and ticket at `partition_offset` and decrypts the title key.
    [[nodiscard]] static Result<WiiPartition> open(DiscReader& reader, const DiscHeader& disc,
                                                   std::uint64_t partition_offset);

    [[nodiscard]] Result<WiiPartition> with_reader(DiscReader& reader) const;

    const PartitionHeader& header() const { return header_; }
    // Bytes of user data.
    std::uint64_t data_size() const { return data_size_; }

    [[nodiscard]] Status read(std::uint64_t offset, std::span<std::uint8_t> out);

private:
    WiiPartition(DiscReader& reader, PartitionHeader header, bool flat, bool encrypted, AesCbcDecryptor aes);

    [[nodiscard]] Status read_clusters(std::uint64_t first, std::size_t count, std::span<std::uint8_t> out);

    DiscReader* reader_;
    PartitionHeader header_;
    bool flat_;       // no hash blocks: the data area is the user data
    bool encrypted_;
    AesCbcDecryptor aes_;
    std::uint64_t data_size_;
    std::vector<std::uint8_t> raw_;          // encrypted clusters read in one go
    std::vector<std::uint8_t> cluster_;      // the last decrypted cluster, for small reads
    std::uint64_t cached_cluster_ = UINT64_MAX;
};

}  // namespace palmshore::disc
