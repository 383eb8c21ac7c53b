// The system files of a Wii game partition as whole byte blocks: boot.bin, bi2.bin, the
// apploader, the FST and main.dol from the decrypted data (sizes from their own headers,
// formats/wii-disc.md 1-5), and the ticket, TMD, certificate chain and H3 table from the
// partition's unencrypted header area.
//
// Errors: a block whose offset or size lies past the end of the partition, or is larger than
// any real disc holds ("main.dol lies past the end of the partition").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disc/disc_reader.h"
#include "disc/wii_partition.h"

namespace palmshore::disc {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t boot_size = 0x440;
inline constexpr std::size_t bi2_size = 0x2000;
inline constexpr std::uint64_t apploader_offset = 0x2440;
// Real executables, apploaders and file tables are a few MB; this bounds what a damaged
// header can make the launcher allocate.
inline constexpr std::uint64_t max_system_file_size = 64u << 20;

struct PartitionFiles {
    Bytes boot;  // the partition's disc header block, 0x440 bytes
    Bytes bi2;
    Bytes apploader;
    Bytes fst;
    Bytes main_dol;
    std::optional<Bytes> ticket;
    std::optional<Bytes> tmd;
    std::optional<Bytes> cert;
    std::optional<Bytes> h3;
    // With checking: the system files ("sys/main.dol") whose bytes the hash tree does not vouch for.
    std::vector<std::string> damaged;
};

// With `check`, a partition that has hashes and an H3 table is checked from here on
// (WiiPartition::check_hashes, by `hash_threads` workers), the system files first.
[[nodiscard]] Result<PartitionFiles> read_partition_files(WiiPartition& partition, DiscReader& reader,
                                                          bool check = false, unsigned hash_threads = 0);

// The size of a DOL from its section table: the end of its last section, or the 0x100-byte
// header alone when every section is empty.
std::uint64_t dol_size(std::span<const std::uint8_t, 0x100> header);

}  // namespace palmshore::disc
