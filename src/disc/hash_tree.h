// The hash tree that a Wii partition carries over its own data (formats/wii-disc.md 8.5-8.6):
// SHA-1 of every 1 KiB block of a cluster's user data in the cluster's H0 table, the H0 tables
// of 8 clusters in H1, 8 H1 tables in H2, one H2 table per 2 MiB group in the H3 table outside
// the data area, and the H3 table's own SHA-1 in the TMD.
//
// The extraction asks cluster_sound() of every cluster it takes file bytes from, with the
// cluster's decrypted hash block (read from the disc, or rebuilt by build_hash_blocks() for
// containers that keep only the data and the exceptions) and the SHA-1 of the blocks it read.
// Only the blocks that hold requested bytes are judged, so a scrubbed image, whose unused
// clusters are zeros or not stored at all, passes.
//
// Errors: check_h3_table() gives "the partition's hash table does not match its TMD" (or says
// what is missing); the rest cannot fail except for the system's SHA-1 itself.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/crypto.h"
#include "util/result.h"

namespace palmshore::disc {

inline constexpr std::size_t hash_block_size = 0x400;
inline constexpr std::size_t data_block_size = 0x400;
inline constexpr std::size_t blocks_per_cluster = 31;
inline constexpr std::size_t hash_size = 20;
inline constexpr std::size_t h0_table_size = blocks_per_cluster * hash_size;  // 0x26C
inline constexpr std::uint64_t clusters_per_group = 64;

using Sha1 = std::array<std::uint8_t, hash_size>;

// One hash of a rebuilt group that differs from what its data gives (formats/wia-rvz.md 9):
// `offset` / 0x400 is the cluster within the group, `offset` % 0x400 the place in its hash block.
struct HashException {
    std::uint16_t offset = 0;
    Sha1 hash{};
};

// The H3 table against the TMD's hash of its only content.
[[nodiscard]] Status check_h3_table(std::span<const std::uint8_t> tmd, std::span<const std::uint8_t> h3);

// SHA-1 over 1 KiB blocks and hash tables, reusing one system hasher.
class BlockHasher {
public:
    [[nodiscard]] static Result<BlockHasher> create();
    Sha1 operator()(std::span<const std::uint8_t> bytes);

private:
    explicit BlockHasher(platform::Hasher hasher) : hasher_(std::move(hasher)) {}
    platform::Hasher hasher_;
};

class HashTreeVerifier {
public:
    // `h3` is the partition's H3 table, already checked against its TMD.
    [[nodiscard]] static Result<HashTreeVerifier> create(std::span<const std::uint8_t> h3);
    std::span<const std::uint8_t> h3() const { return h3_; }
    BlockHasher& hasher() { return hasher_; }

    // True when cluster `cluster` (counted from the start of the data area) vouches for blocks
    // [first_block, last_block] of its user data: those blocks' SHA-1 in `data_h0` (entries
    // outside the range are not read) equal the cluster's H0, its H0 table hashes to its entry
    // in H1, its H1 table to its entry in H2, and its H2 table to the group's H3 entry.
    bool cluster_sound(std::uint64_t cluster, std::span<const std::uint8_t, hash_block_size> hash_block,
                       std::span<const std::uint8_t, h0_table_size> data_h0, std::size_t first_block,
                       std::size_t last_block);
    // The second half of cluster_sound(): the cluster's H0 table, H1 table and H2 table lead
    // from its hash block to the group's H3 entry.
    bool tables_sound(std::uint64_t cluster, std::span<const std::uint8_t, hash_block_size> hash_block);

    // SHA-1 of blocks [first_block, last_block] of a cluster's user data into their H0 slots.
    void hash_data(std::span<const std::uint8_t> data, std::size_t first_block, std::size_t last_block,
                   std::span<std::uint8_t, h0_table_size> data_h0);

private:
    static constexpr std::size_t table_size = 8 * hash_size;  // H1 and H2 tables
    // The last table of a kind hashed, and its SHA-1. Every cluster of a subgroup carries the
    // same H1 table and every cluster of a group the same H2 table, so a run of clusters hashes
    // each once; a table that differs (a damaged copy) is simply hashed again.
    struct TableMemo {
        std::array<std::uint8_t, table_size> table{};
        Sha1 digest{};
        bool valid = false;
    };
    HashTreeVerifier(std::vector<std::uint8_t> h3, BlockHasher hasher) : h3_(std::move(h3)), hasher_(std::move(hasher)) {}
    const Sha1& table_hash(TableMemo& memo, std::span<const std::uint8_t> table);
    std::vector<std::uint8_t> h3_;
    BlockHasher hasher_;
    TableMemo h1_memo_, h2_memo_;
};

// The hash blocks of one group of a partition stored without them, as a freshly built disc has
// them (`data`: the group's user data, 0x7C00 bytes per cluster, clusters missing at the end of
// the partition counted as zeros), with `exceptions` then written over them in order. `data_h0`
// receives each cluster's H0 table as its data gives it, before the exceptions.
void build_hash_blocks(BlockHasher& hasher, std::span<const std::uint8_t> data,
                       std::span<const HashException> exceptions,
                       std::span<std::uint8_t, clusters_per_group * hash_block_size> blocks,
                       std::span<std::uint8_t, clusters_per_group * h0_table_size> data_h0);

}  // namespace palmshore::disc
