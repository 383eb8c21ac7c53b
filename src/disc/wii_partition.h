// The decrypted user data of one Wii partition (formats/wii-disc.md 8.5, 8.8): what the
// partition's boot.bin, FST and file offsets count in, 0x7C00 bytes per 0x8000-byte cluster.
//
// Clusters of ISO, WBFS, CISO and GCZ images are decrypted here with the title key; readers
// that store partitions decrypted (WIA, RVZ, NFS) are asked through read_partition_data()
// instead. Discs flagged at 0x60/0x61 (no hashes, no encryption) are read as they are stored.
//
// With check_hashes(), every read also proves the bytes it hands out against the partition's hash
// tree (hash_tree.h) on a pool of workers (hash_pool.h): the hash blocks come with the clusters,
// or, for containers that keep only the data, the workers rebuild them group by group from the
// data this view decoded for the caller. A read of bad bytes still succeeds; it sets a flag that
// take_damage() reports, so that the caller can name what it was reading and go on. A read
// waits for its own checks, unless the caller has asked to defer_verdicts(): then the reader
// goes on at once and take_verdict() gives the checks of the reads so far, to wait on later.
//
// A WiiPartition borrows the DiscReader given to open() and is used from one thread; with_reader()
// makes another view of the same partition over a cloned reader for a worker thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "disc/aes_cbc.h"
#include "disc/disc_header.h"
#include "disc/disc_reader.h"
#include "disc/hash_pool.h"
#include "disc/hash_tree.h"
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

    // False when the disc header says its partitions carry no usable hashes (byte 0x60).
    bool has_hashes() const { return hashed_; }
    // From now on every read is checked against the tree that `h3` (the partition's H3 table,
    // already checked against its TMD) roots. Only for partitions that have hashes.
    // `threads` hash workers, 0 for HashPool::default_threads(); views from with_reader() share them.
    [[nodiscard]] Status check_hashes(std::span<const std::uint8_t> h3, unsigned threads = 0);
    bool checks_hashes() const { return verifier_.has_value(); }
    // True when a read since the last call handed out bytes that the tree does not vouch for.
    bool take_damage();
    // From now on reads do not wait for their checks. The caller keeps every buffer it read into
    // unchanged until the verdict that covers the read is settled.
    void defer_verdicts() { deferred_ = true; }
    // The checks of the reads since the last call (already settled when nothing is checked).
    std::shared_ptr<HashVerdict> take_verdict();

private:
    WiiPartition(DiscReader& reader, PartitionHeader header, bool flat, bool hashed, bool encrypted,
                 AesCbcDecryptor aes);

    [[nodiscard]] Status read_clusters(std::uint64_t first, std::size_t count, std::span<std::uint8_t> out);
    [[nodiscard]] Status read_raw_clusters(std::uint64_t first, std::size_t count);
    // Checks blocks [first, last] of `data`, the user data of cluster `cluster`.
    // `data` stays valid until the verdict is settled only when `kept`; otherwise it is copied.
    void check_cluster(std::uint64_t cluster, std::span<const std::uint8_t, hash_block_size> block,
                       std::span<const std::uint8_t> data, std::size_t first, std::size_t last, bool kept);
    [[nodiscard]] Status read_unwaited(std::uint64_t offset, std::span<std::uint8_t> out);
    [[nodiscard]] Status read_rebuilt(std::uint64_t offset, std::span<std::uint8_t> out);
    [[nodiscard]] Status load_group(std::uint64_t group);

    DiscReader* reader_;
    PartitionHeader header_;
    bool flat_;       // no hash blocks: the data area is the user data
    bool hashed_;
    bool encrypted_;
    AesCbcDecryptor aes_;
    std::uint64_t data_size_;
    std::vector<std::uint8_t> raw_;          // encrypted clusters read in one go
    std::vector<std::uint8_t> cluster_;      // the last decrypted cluster, for small reads
    std::uint64_t cached_cluster_ = UINT64_MAX;

    // Checking: the verifier, the decrypted hash blocks of the last clusters read (the first of
    // them kept for the cached cluster), and for rebuilt hashes one whole group.
    std::optional<HashTreeVerifier> verifier_;
    std::shared_ptr<HashPool> pool_;
    std::shared_ptr<HashVerdict> verdict_ = std::make_shared<HashVerdict>();
    bool deferred_ = false;
    bool damaged_ = false;
    std::vector<std::uint8_t> hash_blocks_;
    std::array<std::uint8_t, hash_block_size> cached_hash_block_{};
    std::shared_ptr<RebuiltGroup> group_;  // the group being read, for rebuilt hashes
    // What every group rebuilt so far said: a few hundred bytes per 2 MiB group.
    std::unordered_map<std::uint64_t, std::shared_ptr<GroupSums>> sums_;
};

}  // namespace palmshore::disc
