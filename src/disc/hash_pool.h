// The cluster checks of a partition's hash tree (hash_tree.h), run on a pool of worker threads
// beside the thread that reads and decrypts, so that SHA-1 is not on the extraction's path.
//
// Each cluster is judged on its own: its data blocks against its H0 table, the table against
// its H1 entry, its H1 table against H2 and its H2 table against the group's H3 entry, all from
// the cluster's own hash block. The reader submits one job per cluster with a HashVerdict that
// collects the jobs of one read (or one piece of a file); whoever needs the answer waits on it.
// The clusters of a subgroup carry the same H1 table and those of a group the same H2 table,
// which each worker's verifier hashes once per run of clusters rather than once per cluster.
//
// Threads: the hardware's less one (the reader keeps a core), at least one, unless the caller
// sets a count. Memory: at most max_queued jobs wait; submit() blocks beyond that, so a reader
// that runs ahead of the hashing slows to its pace. A job over data the caller keeps (a whole
// cluster in the caller's buffer) holds only a pointer, which must stay valid until its verdict
// is settled; a job over a partial cluster carries its own copy.
//
// Containers that keep only the data and the exceptions hand their groups over whole, as the
// reader decoded them (rebuilt_group.h): a group's first job rebuilds its hash blocks and keeps
// their judgement, later jobs of the group only look it up. At most max_groups groups with their
// data exist at a time, whether being read, queued or hashed; hold_group() waits for one to
// end, so memory stays a few groups whatever the workers' pace.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "disc/hash_tree.h"
#include "disc/rebuilt_group.h"

namespace palmshore::disc {

// The outcome of a batch of cluster checks, settled once every job of the batch has run.
class HashVerdict {
public:
    void add();
    void settle(bool sound);
    // True when a cluster of the batch failed; waits for the batch's jobs first.
    bool damaged();
    void mark_damaged();

private:
    std::mutex mutex_;
    std::condition_variable settled_;
    std::size_t pending_ = 0;
    bool damaged_ = false;
};

class HashPool {
public:
    static constexpr std::size_t max_queued = 256;
    // Rebuilt groups alive at once: the one being read, and a few being hashed.
    static constexpr std::size_t max_groups = 4;

    // Blocks [first, last] of cluster `cluster` of a rebuilt group, judged by its sums.
    struct Judged {
        std::size_t cluster = 0;
        std::size_t first = 0, last = 0;
    };

    struct Job {
        std::uint64_t cluster = 0;
        std::array<std::uint8_t, hash_block_size> hash_block{};
        const std::uint8_t* data = nullptr;  // the cluster's 0x7C00 bytes of user data
        std::vector<std::uint8_t> copy;      // owns them when `data` would not stay valid
        std::size_t first = 0, last = 0;     // the blocks judged
        std::shared_ptr<HashVerdict> verdict;
        // For a rebuilt group the fields above are unused: `group`, when set, is to be rebuilt
        // first, and `judged` is judged by `sums`, once they are known.
        std::shared_ptr<RebuiltGroup> group;
        std::shared_ptr<GroupSums> sums;
        std::vector<Judged> judged;
    };

    // The hardware's threads less one, at least one.
    static unsigned default_threads();

    // `h3`: the partition's H3 table, checked against its TMD. `threads` 0 means default_threads().
    [[nodiscard]] static Result<std::shared_ptr<HashPool>> create(std::span<const std::uint8_t> h3, unsigned threads);
    ~HashPool();
    HashPool(const HashPool&) = delete;
    HashPool& operator=(const HashPool&) = delete;

    void submit(Job job);
    unsigned threads() const { return static_cast<unsigned>(workers_.size()); }

    // A group to fill, once fewer than max_groups are alive.
    std::shared_ptr<RebuiltGroup> hold_group();

private:
    HashPool();
    void work(HashTreeVerifier& verifier);
    void run(Job& job, HashTreeVerifier& verifier, std::span<std::uint8_t, h0_table_size> data_h0);

    std::shared_ptr<RebuiltGroup::Slots> group_slots_;

    std::vector<HashTreeVerifier> verifiers_;  // one per worker: a system hasher is not shared
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace palmshore::disc
