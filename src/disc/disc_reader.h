// One container format of GameCube and Wii disc images, read as the plain disc it stores.
//
// Every reader presents the "ISO view": the bytes of the original disc, by offset. Each format
// is one class in its own <format>_reader.h/.cpp pair with its magic in the header and a static
// `open` that checks the header and gives a working reader or the reason it cannot; there are no
// half-built readers. open_disc_image() probes the magic and dispatches (disc_image.h).
//
// Wii partition data is stored encrypted by ISO, WBFS, CISO and GCZ, but decrypted by WIA, RVZ
// (without the hash blocks) and NFS (with them). Readers of the second kind say so through
// stores_decrypted_partitions() and serve read_partition_data(), so that nothing is encrypted
// only to be decrypted again; their read() may then refuse ranges inside partition data.
//
// Errors: every failure is a text naming what went wrong ("truncated block table", "bad zlib
// data in block 12"), which the caller embeds in "Cannot read the disc image: {}".
// Readers are used from one thread at a time unless a reader documents otherwise; clone() gives
// an independent reader of the same image for another thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "disc/hash_tree.h"
#include "util/result.h"

namespace palmshore::disc {

class DiscReader {
public:
    virtual ~DiscReader() = default;

    // "ISO", "CISO", "GCZ", "NFS", "RVZ", "WBFS", "WIA" or "TGC".
    virtual std::string_view format() const = 0;

    // Size of the disc in the ISO view (for some containers only a lower bound).
    virtual std::uint64_t disc_size() const = 0;

    // Fills `out` with the disc bytes at `offset`. Areas the container does not store read as
    // zeros; a range past disc_size() is an error.
    [[nodiscard]] virtual Status read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;

    // An independent reader of the same image (own file handle, own caches), for worker threads.
    [[nodiscard]] virtual Result<std::unique_ptr<DiscReader>> clone() const = 0;

    // True when Wii partition data is stored decrypted and read_partition_data() serves it.
    virtual bool stores_decrypted_partitions() const { return false; }

    // True when the container keeps only the disc's start and disc_size() is where the stored
    // blocks end, not where the disc does. A partition may then declare data past disc_size(),
    // which read_partition_data() serves as zeros. For every other container a partition that
    // runs past disc_size() means a truncated image.
    virtual bool stores_only_a_prefix() const { return false; }

    // Decrypted user data of the partition whose header starts at disc offset `partition_offset`:
    // `offset` counts user bytes (0x7C00 per 0x8000-byte cluster, hash blocks removed).
    [[nodiscard]] virtual Status read_partition_data(std::uint64_t partition_offset, std::uint64_t offset,
                                                     std::span<std::uint8_t> out) {
        (void)partition_offset;
        (void)offset;
        (void)out;
        return fail("this container stores partitions encrypted");
    }

    // Where a checked read finds a partition's hash blocks: in the clusters that read() gives
    // (encrypted unless disc byte 0x61 says otherwise), or nowhere, so that they are rebuilt
    // from the data and the exceptions of hash_exceptions().
    virtual bool stores_hash_blocks() const { return !stores_decrypted_partitions(); }

    // The hashes of group `group` (64 clusters from the start of the data area) of the partition
    // at `partition_offset` that differ from what the group's data gives, for containers that
    // do not store hash blocks.
    [[nodiscard]] virtual Result<std::vector<HashException>> hash_exceptions(std::uint64_t partition_offset,
                                                                             std::uint64_t group) {
        (void)partition_offset;
        (void)group;
        return fail("this container stores the hash blocks");
    }
};

}  // namespace palmshore::disc
