// A 2 MiB group of a partition stored without hash blocks (WIA, RVZ), checked from the data the
// extraction decoded: its hash blocks are rebuilt once, from every cluster's data and the
// container's exceptions (build_hash_blocks), and what they say of each 1 KiB block and of each
// cluster's tables is kept in a GroupSums of a few hundred bytes. A later read of the group,
// when the files' order comes back to it, is judged from the sums without hashing anything.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "disc/hash_tree.h"

namespace palmshore::disc {

// What a rebuilt group's hash blocks say of its data, kept after the data is gone: which 1 KiB
// blocks differ from their H0 entry, and which clusters' tables do not lead to the H3 entry.
// A cluster's blocks [first, last] are sound exactly when cluster_sound() would find them so.
class GroupSums {
public:
    // Waits until the group's hash blocks are rebuilt.
    bool sound(std::size_t cluster, std::size_t first, std::size_t last);
    // Without waiting: nullopt while they are still being rebuilt.
    std::optional<bool> sound_now(std::size_t cluster, std::size_t first, std::size_t last);
    void set(const std::array<std::uint32_t, clusters_per_group>& bad_blocks, std::uint64_t bad_tables);

private:
    bool judge(std::size_t cluster, std::size_t first, std::size_t last) const;
    std::mutex mutex_;
    std::condition_variable set_;
    std::atomic<bool> ready_ = false;
    std::array<std::uint32_t, clusters_per_group> bad_blocks_{};
    std::uint64_t bad_tables_ = 0;
};

// One 2 MiB group of user data of a partition stored without hash blocks, as the reader decoded
// it. The reader fills data() and exceptions before any job refers to the group; the first job
// rebuilds its hash blocks and fills `sums`.
class RebuiltGroup {
public:
    static constexpr std::size_t data_size = clusters_per_group * blocks_per_cluster * data_block_size;

    // How many groups are alive, and the buffers of ended ones for the next. Shared by the pool
    // and its groups, so that a group may end after the pool.
    struct Slots {
        std::mutex mutex;
        std::condition_variable freed;
        std::size_t alive = 0;
        std::vector<std::vector<std::uint8_t>> spare;
    };
    RebuiltGroup(std::shared_ptr<Slots> slots, std::vector<std::uint8_t> buffer);
    ~RebuiltGroup();
    RebuiltGroup(const RebuiltGroup&) = delete;
    RebuiltGroup& operator=(const RebuiltGroup&) = delete;

    std::uint64_t group = 0;
    std::size_t bytes = 0;  // data the partition holds in the group; the rest counts as zeros
    std::vector<HashException> exceptions;
    std::shared_ptr<GroupSums> sums = std::make_shared<GroupSums>();
    std::span<std::uint8_t> data() { return std::span(buffer_).first(bytes); }

    // Rebuilds the hash blocks and judges every cluster, once.
    void build(HashTreeVerifier& verifier);

private:
    std::shared_ptr<Slots> slots_;
    std::vector<std::uint8_t> buffer_;
    std::once_flag built_;
};

}  // namespace palmshore::disc
