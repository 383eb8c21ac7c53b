/*
 * Computes and checks SHA-1 across a Wii partition's hash tree. BlockHasher reuses one system
 * hasher. check_h3_table() compares the H3 table's hash with the one stored in the TMD.
 * HashTreeVerifier first checks a cluster's freshly hashed blocks against its H0 entries, then
 * checks its H0, H1 and H2 tables up to the H3 entry, hashing repeated H1 and H2 tables once.
 * build_hash_blocks() produces a whole group's hash blocks from its data for containers that do
 * not store them.
 */
#include "disc/hash_tree.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "disc/byte_order.h"
#include "disc/wii_partition_header.h"

namespace palmshore::disc {
namespace {

// Places in a decrypted hash block (formats/wii-disc.md 8.6).
constexpr std::size_t h1_offset = 0x280;
constexpr std::size_t h2_offset = 0x340;
constexpr std::size_t table_size = 8 * hash_size;  // H1 and H2 tables
// This is how many groups the H3 table covers; tables_sound() rejects any cluster in a group
// beyond it.
constexpr std::size_t h3_entries = h3_table_size / hash_size;

// The TMD's first content record: its SHA-1 is the H3 table's (formats/wii-disc.md 8.7).
constexpr std::size_t tmd_content_count = 0x1DE;
constexpr std::size_t tmd_content_hash = 0x1F4;

// Only the first hash_size bytes are compared, so `bytes` must hold at least 20.
bool same(std::span<const std::uint8_t> bytes, const Sha1& hash) {
    return std::memcmp(bytes.data(), hash.data(), hash_size) == 0;
}

}  // namespace

Result<BlockHasher> BlockHasher::create() {
    auto hasher = platform::Hasher::create(platform::HashKind::sha1);
    if (!hasher) return fail(fmt::format("cannot start SHA-1: {}", hasher.error().message()));
    return BlockHasher(std::move(*hasher));
}

Sha1 BlockHasher::operator()(std::span<const std::uint8_t> bytes) {
    Sha1 digest{};
    // A failing system hash gives zeros, which match no real hash: the data counts as damaged.
    if (hasher_.update(bytes) || hasher_.finish(digest)) digest.fill(0);
    return digest;
}

Status check_h3_table(std::span<const std::uint8_t> tmd, std::span<const std::uint8_t> h3) {
    // Refuses a TMD too short to reach the stored hash, and one whose content count is zero.
    if (tmd.size() < tmd_content_hash + hash_size || load_be16(&tmd[tmd_content_count]) == 0)
        return fail("the partition's TMD lists no content");
    if (h3.size() != h3_table_size) return fail("the partition's hash table is incomplete");
    auto hasher = BlockHasher::create();
    if (!hasher) return fail(hasher.error());
    if (!same(tmd.subspan(tmd_content_hash, hash_size), (*hasher)(h3)))
        return fail("the partition's hash table does not match its TMD");
    return {};
}

Result<HashTreeVerifier> HashTreeVerifier::create(std::span<const std::uint8_t> h3) {
    auto hasher = BlockHasher::create();
    if (!hasher) return fail(hasher.error());
    // The verifier keeps its own copy of the H3 table.
    return HashTreeVerifier(std::vector<std::uint8_t>(h3.begin(), h3.end()), std::move(*hasher));
}

void HashTreeVerifier::hash_data(std::span<const std::uint8_t> data, std::size_t first_block, std::size_t last_block,
                                 std::span<std::uint8_t, h0_table_size> data_h0) {
    // The range is inclusive, and H0 slots outside it are left as they were. For example, block 3
    // hashes bytes 0xC00..0xFFF into slot bytes 60..79.
    for (std::size_t block = first_block; block <= last_block; ++block) {
        Sha1 digest = hasher_(data.subspan(block * data_block_size, data_block_size));
        std::copy(digest.begin(), digest.end(), data_h0.begin() + static_cast<std::ptrdiff_t>(block * hash_size));
    }
}

bool HashTreeVerifier::cluster_sound(std::uint64_t cluster, std::span<const std::uint8_t, hash_block_size> hash_block,
                                     std::span<const std::uint8_t, h0_table_size> data_h0, std::size_t first_block,
                                     std::size_t last_block) {
    // For example, blocks 2..4 compare bytes 40..99: from = 40, count = 60.
    const std::size_t from = first_block * hash_size;
    const std::size_t count = (last_block - first_block + 1) * hash_size;
    if (std::memcmp(data_h0.data() + from, hash_block.data() + from, count) != 0) return false;
    return tables_sound(cluster, hash_block);
}

bool HashTreeVerifier::tables_sound(std::uint64_t cluster, std::span<const std::uint8_t, hash_block_size> hash_block) {
    // For example, cluster 130 is in group 2 (130 / 64), subgroup 0 (16 % 8) and slot 2 (130 % 8).
    const std::uint64_t group = cluster / clusters_per_group;
    const std::size_t subgroup = cluster / 8 % 8;
    const std::size_t slot = cluster % 8;
    // An H3 table shorter than h3_table_size fails every cluster.
    if (group >= h3_entries || h3_.size() < h3_table_size) return false;
    // The H0 table is hashed on every call; only the H1 and H2 tables go through a memo.
    if (!same(hash_block.subspan(h1_offset + slot * hash_size, hash_size), hasher_(hash_block.first(h0_table_size))))
        return false;
    if (!same(hash_block.subspan(h2_offset + subgroup * hash_size, hash_size),
              table_hash(h1_memo_, hash_block.subspan(h1_offset, table_size))))
        return false;
    return same(std::span(h3_).subspan(group * hash_size, hash_size),
                table_hash(h2_memo_, hash_block.subspan(h2_offset, table_size)));
}

const Sha1& HashTreeVerifier::table_hash(TableMemo& memo, std::span<const std::uint8_t> table) {
    // A memo hit needs byte-identical tables, so a differing copy is hashed and replaces the memo.
    if (memo.valid && std::memcmp(memo.table.data(), table.data(), table_size) == 0) return memo.digest;
    std::copy(table.begin(), table.end(), memo.table.begin());
    memo.digest = hasher_(table);
    memo.valid = true;
    return memo.digest;
}

void build_hash_blocks(BlockHasher& hasher, std::span<const std::uint8_t> data,
                       std::span<const HashException> exceptions,
                       std::span<std::uint8_t, clusters_per_group * hash_block_size> blocks,
                       std::span<std::uint8_t, clusters_per_group * h0_table_size> data_h0) {
    constexpr std::size_t data_size = blocks_per_cluster * data_block_size;
    // Zeroing first leaves the bytes between and after the tables as zeros.
    std::fill(blocks.begin(), blocks.end(), std::uint8_t{0});
    // Whole clusters only: data of 10 × 0x7C00 + 100 bytes gives stored = 10, and clusters 10..63
    // take the hash of a zero block.
    const std::size_t stored = std::min<std::size_t>(data.size() / data_size, clusters_per_group);
    std::optional<Sha1> zero_block;
    for (std::size_t c = 0; c < clusters_per_group; ++c) {
        std::uint8_t* h0 = blocks.data() + c * hash_block_size;
        for (std::size_t b = 0; b < blocks_per_cluster; ++b) {
            Sha1 digest;
            if (c < stored) {
                digest = hasher(data.subspan(c * data_size + b * data_block_size, data_block_size));
            } else {
                // The zero block's hash is computed at most once per call and only if some cluster
                // needs it.
                if (!zero_block) {
                    static constexpr std::array<std::uint8_t, data_block_size> zeros{};
                    zero_block = hasher(zeros);
                }
                digest = *zero_block;
            }
            std::copy(digest.begin(), digest.end(), h0 + b * hash_size);
        }
        // data_h0 is filled here, before the exceptions can change the blocks.
        std::copy_n(h0, h0_table_size, data_h0.data() + c * h0_table_size);
    }
    // H1 of each subgroup, then H2 of the group, copied into every cluster that carries them.
    std::array<std::uint8_t, table_size> h2{};
    // Subgroup s covers clusters s×8 through s×8+7, and each of them gets the same H1 table.
    for (std::size_t s = 0; s < 8; ++s) {
        std::array<std::uint8_t, table_size> h1{};
        for (std::size_t k = 0; k < 8; ++k) {
            Sha1 digest = hasher(blocks.subspan((s * 8 + k) * hash_block_size, h0_table_size));
            std::copy(digest.begin(), digest.end(), h1.begin() + static_cast<std::ptrdiff_t>(k * hash_size));
        }
        for (std::size_t k = 0; k < 8; ++k)
            std::copy(h1.begin(), h1.end(), blocks.begin() + static_cast<std::ptrdiff_t>((s * 8 + k) * hash_block_size + h1_offset));
        Sha1 digest = hasher(h1);
        std::copy(digest.begin(), digest.end(), h2.begin() + static_cast<std::ptrdiff_t>(s * hash_size));
    }
    for (std::size_t c = 0; c < clusters_per_group; ++c)
        std::copy(h2.begin(), h2.end(), blocks.begin() + static_cast<std::ptrdiff_t>(c * hash_block_size + h2_offset));
    // Exceptions are applied in order, so a later one at the same offset wins.
    for (const HashException& exception : exceptions) {
        // One that would cross into the next cluster's block is left out: the group then fails its
        // check, as the damage it is.
        if (exception.offset % hash_block_size + hash_size > hash_block_size) continue;
        std::copy(exception.hash.begin(), exception.hash.end(), blocks.begin() + exception.offset);
    }
}

}  // namespace palmshore::disc
