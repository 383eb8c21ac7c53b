/*
 * RebuiltGroup holds a buffer lent from a shared Slots pool and gives it back when destroyed,
 * waking anyone waiting on freed. build() rebuilds the group's hash blocks once, compares each
 * cluster's block hashes and tables, and publishes the results to GroupSums as bitmasks.
 * GroupSums::sound waits for those results, while sound_now returns nothing until they are set.
 */
#include "disc/rebuilt_group.h"

#include <cstring>

namespace palmshore::disc {

RebuiltGroup::RebuiltGroup(std::shared_ptr<Slots> slots, std::vector<std::uint8_t> buffer)
    : slots_(std::move(slots)), buffer_(std::move(buffer)) {}

// The buffer goes back to spare and alive is decremented under one lock, so a waiter sees both
// changes together.
RebuiltGroup::~RebuiltGroup() {
    {
        std::lock_guard lock(slots_->mutex);
        --slots_->alive;
        slots_->spare.push_back(std::move(buffer_));
    }
    slots_->freed.notify_all();
}

void RebuiltGroup::build(HashTreeVerifier& verifier) {
    // call_once makes concurrent callers wait while one of them builds; later calls do nothing.
    std::call_once(built_, [&] {
        // Large, and only for the moment: on the heap rather than a worker's stack.
        auto blocks = std::make_unique<std::array<std::uint8_t, clusters_per_group * hash_block_size>>();
        auto h0 = std::make_unique<std::array<std::uint8_t, clusters_per_group * h0_table_size>>();
        build_hash_blocks(verifier.hasher(), data(), exceptions, *blocks, *h0);
        std::array<std::uint32_t, clusters_per_group> bad_blocks{};
        std::uint64_t bad_tables = 0;
        for (std::size_t c = 0; c < clusters_per_group; ++c) {
            const std::uint8_t* block = blocks->data() + c * hash_block_size;
            // Bit b of bad_blocks[c] is set where build_hash_blocks' two outputs differ for block
            // b of cluster c.
            for (std::size_t b = 0; b < blocks_per_cluster; ++b)
                if (std::memcmp(h0->data() + c * h0_table_size + b * hash_size, block + b * hash_size, hash_size) != 0)
                    bad_blocks[c] |= std::uint32_t{1} << b;
            // Clusters are numbered across the whole partition, group * clusters_per_group + c,
            // and bit c of bad_tables is set when their tables fail.
            if (!verifier.tables_sound(group * clusters_per_group + c,
                                       std::span<const std::uint8_t, hash_block_size>(block, hash_block_size)))
                bad_tables |= std::uint64_t{1} << c;
        }
        sums->set(bad_blocks, bad_tables);
    });
}

bool GroupSums::judge(std::size_t cluster, std::size_t first, std::size_t last) const {
    // A mask of bits first to last inclusive, built in 64 bits so last = 31 does not overflow,
    // e.g. first 2 and last 4 give 0x1C.
    const std::uint32_t range = static_cast<std::uint32_t>(((std::uint64_t{1} << (last + 1)) - 1) &
                                                           ~((std::uint64_t{1} << first) - 1));
    return (bad_blocks_[cluster] & range) == 0 && (bad_tables_ >> cluster & 1) == 0;
}

bool GroupSums::sound(std::size_t cluster, std::size_t first, std::size_t last) {
    std::unique_lock lock(mutex_);
    // Blocks until set() has run.
    set_.wait(lock, [this] { return ready_.load(); });
    return judge(cluster, first, last);
}

std::optional<bool> GroupSums::sound_now(std::size_t cluster, std::size_t first, std::size_t last) {
    // The acquire load pairs with the release store in set(), so once ready_ reads true the
    // bitmasks it guards are visible.
    if (!ready_.load(std::memory_order_acquire)) return std::nullopt;
    return judge(cluster, first, last);
}

void GroupSums::set(const std::array<std::uint32_t, clusters_per_group>& bad_blocks, std::uint64_t bad_tables) {
    {
        std::lock_guard lock(mutex_);
        bad_blocks_ = bad_blocks;
        bad_tables_ = bad_tables;
        // Storing under the lock keeps a waiter in sound() from checking ready_ and then missing
        // the notify.
        ready_.store(true, std::memory_order_release);
    }
    set_.notify_all();
}

}  // namespace palmshore::disc
