// On-disk layout of WIA and RVZ files (formats/wia-rvz.md sections 2-6).
//
// The structs mirror the file byte for byte: fields stay in file (big-endian) order and are
// swapped with be() where they are read. Everything here is layout and constants; the reader
// (wia_reader.cpp) does the checking.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

namespace palmshore::disc::wia {

inline constexpr std::uint32_t wia_magic = 0x57494101;  // "WIA\x01"
inline constexpr std::uint32_t rvz_magic = 0x52565A01;  // "RVZ\x01"

// The newest layout this reader understands, in the files' version numbering (1.00.00.00).
inline constexpr std::uint32_t reader_version = 0x01000000;
// Oldest file versions whose layout matches (older files used other table forms).
inline constexpr std::uint32_t wia_oldest_version = 0x00080000;
inline constexpr std::uint32_t rvz_oldest_version = 0x00030000;

inline constexpr std::uint64_t cluster_size = 0x8000;      // one Wii cluster of disc
inline constexpr std::uint64_t cluster_data_size = 0x7C00; // its user data, hashes removed
inline constexpr std::uint64_t hash_group_size = 0x200000; // 64 clusters: one Wii hash group
inline constexpr std::size_t exception_size = 22;          // u16 offset + SHA-1
inline constexpr std::size_t sha1_size = 20;

enum class Method : std::uint32_t { none = 0, purge = 1, bzip2 = 2, lzma = 3, lzma2 = 4, zstd = 5 };

inline std::uint16_t be(std::uint16_t v) { return std::byteswap(v); }
inline std::uint32_t be(std::uint32_t v) { return std::byteswap(v); }
inline std::uint64_t be(std::uint64_t v) { return std::byteswap(v); }

inline std::uint16_t load_be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline std::uint32_t load_be32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return std::byteswap(v);
}

// Copies a struct out of the file's bytes; `bytes` must hold at least sizeof(T).
template <typename T>
T load(std::span<const std::uint8_t> bytes) {
    T value;
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
}

#pragma pack(push, 1)

struct Header1 {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t version_compatible;
    std::uint32_t header2_size;
    std::uint8_t header2_sha1[20];
    std::uint64_t iso_size;
    std::uint64_t file_size;
    std::uint8_t header1_sha1[20];  // over the bytes before it
};
static_assert(sizeof(Header1) == 0x48);
inline constexpr std::size_t header1_hashed_size = 0x34;

struct Header2 {
    std::uint32_t disc_type;  // 1 GameCube, 2 Wii
    std::uint32_t compression;
    std::int32_t compression_level;
    std::uint32_t chunk_size;
    std::uint8_t disc_head[0x80];  // disc bytes 0x00-0x7F
    std::uint32_t partition_count;
    std::uint32_t partition_entry_size;
    std::uint64_t partition_offset;
    std::uint8_t partition_sha1[20];
    std::uint32_t raw_data_count;
    std::uint64_t raw_data_offset;
    std::uint32_t raw_data_stored_size;
    std::uint32_t group_count;
    std::uint64_t group_offset;
    std::uint32_t group_stored_size;
    std::uint8_t compressor_data_size;
    std::uint8_t compressor_data[7];
};
static_assert(sizeof(Header2) == 0xDC);
// The shortest header 2 that still holds every field up to the compressor data.
inline constexpr std::size_t header2_min_size = 0xD5;

struct PartitionDataEntry {
    std::uint32_t first_cluster;
    std::uint32_t cluster_count;
    std::uint32_t group_index;
    std::uint32_t group_count;
};
static_assert(sizeof(PartitionDataEntry) == 0x10);

struct PartitionEntry {
    std::uint8_t title_key[16];
    PartitionDataEntry data[2];
};
static_assert(sizeof(PartitionEntry) == 0x30);

struct RawDataEntry {
    std::uint64_t offset;
    std::uint64_t size;
    std::uint32_t group_index;
    std::uint32_t group_count;
};
static_assert(sizeof(RawDataEntry) == 0x18);

struct WiaGroupEntry {
    std::uint32_t offset_div4;
    std::uint32_t stored_size;
};
static_assert(sizeof(WiaGroupEntry) == 8);

struct RvzGroupEntry {
    std::uint32_t offset_div4;
    std::uint32_t stored_size;  // bit 31: compressed with the file's method
    std::uint32_t packed_size;  // 0: not packed
};
static_assert(sizeof(RvzGroupEntry) == 12);

#pragma pack(pop)

}  // namespace palmshore::disc::wia
