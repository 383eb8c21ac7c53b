/*
 * Checks clusters against the hash tree on worker threads while the reader carries on. submit()
 * puts jobs on a bounded deque, and each worker takes them off and runs them with its own
 * HashTreeVerifier. Each job settles its HashVerdict, which counts the jobs still pending so that
 * damaged() can block until every job of the batch is done. hold_group() limits how many rebuilt
 * groups are alive at once through the Slots it shares with each RebuiltGroup. The destructor sets
 * stop_ and joins the workers, which empty the queue before they exit.
 */
#include "disc/hash_pool.h"

#include <algorithm>
#include <cstring>

namespace palmshore::disc {

void HashVerdict::add() {
    std::lock_guard lock(mutex_);
    ++pending_;
}

void HashVerdict::settle(bool sound) {
    {
        std::lock_guard lock(mutex_);
        if (!sound) damaged_ = true;
        --pending_;
    }
    // The waiters are woken after the lock is released, so a woken damaged() does not block on the
    // mutex straight away.
    settled_.notify_all();
}

bool HashVerdict::damaged() {
    std::unique_lock lock(mutex_);
    // A verdict that never had a job added returns at once with its current flag.
    settled_.wait(lock, [this] { return pending_ == 0; });
    return damaged_;
}

// Leaves pending_ alone, so a batch can be marked failed without any job.
void HashVerdict::mark_damaged() {
    std::lock_guard lock(mutex_);
    damaged_ = true;
}

HashPool::HashPool() : group_slots_(std::make_shared<RebuiltGroup::Slots>()) {}

std::shared_ptr<RebuiltGroup> HashPool::hold_group() {
    std::vector<std::uint8_t> buffer;
    {
        std::unique_lock lock(group_slots_->mutex);
        // Sleeps until fewer than max_groups (4) groups hold a slot; the count lives in the Slots
        // that each RebuiltGroup is built with.
        group_slots_->freed.wait(lock, [this] { return group_slots_->alive < max_groups; });
        ++group_slots_->alive;
        // A spare buffer is reused when one exists; either way it is resized to data_size below,
        // outside the lock.
        if (!group_slots_->spare.empty()) {
            buffer = std::move(group_slots_->spare.back());
            group_slots_->spare.pop_back();
        }
    }
    buffer.resize(RebuiltGroup::data_size);
    return std::make_shared<RebuiltGroup>(group_slots_, std::move(buffer));
}

unsigned HashPool::default_threads() {
    const unsigned hardware = std::thread::hardware_concurrency();
    // For example, 8 hardware threads give 7 workers, while 2, 1 or an unknown count (0) give 1.
    return hardware > 2 ? hardware - 1 : 1;
}

Result<std::shared_ptr<HashPool>> HashPool::create(std::span<const std::uint8_t> h3, unsigned threads) {
    if (threads == 0) threads = default_threads();
    std::shared_ptr<HashPool> pool(new HashPool());
    // The reserve matters because each worker keeps a reference into verifiers_. All the verifiers
    // are made before any thread starts, and a failure returns before a thread exists.
    pool->verifiers_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        auto verifier = HashTreeVerifier::create(h3);
        if (!verifier) return fail(verifier.error());
        pool->verifiers_.push_back(std::move(*verifier));
    }
    for (HashTreeVerifier& verifier : pool->verifiers_)
        pool->workers_.emplace_back([raw = pool.get(), &verifier] { raw->work(verifier); });
    return pool;
}

HashPool::~HashPool() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void HashPool::submit(Job job) {
    // The job is counted before it is queued, so a worker cannot settle it first and let damaged()
    // see zero pending too early.
    job.verdict->add();
    {
        std::unique_lock lock(mutex_);
        // Blocks the submitter while max_queued (256) jobs are waiting.
        changed_.wait(lock, [this] { return queue_.size() < max_queued; });
        queue_.push_back(std::move(job));
    }
    changed_.notify_all();
}

void HashPool::work(HashTreeVerifier& verifier) {
    std::array<std::uint8_t, h0_table_size> data_h0{};
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            // Jobs still queued at the end are run, so that no verdict is left waiting.
            changed_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            // Returns only once stop_ is set and nothing is left queued.
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        // Producers and workers share changed_, so this wakes a submitter blocked on a full queue.
        changed_.notify_all();
        run(job, verifier, data_h0);
    }
}

void HashPool::run(Job& job, HashTreeVerifier& verifier, std::span<std::uint8_t, h0_table_size> data_h0) {
    if (job.sums) {
        // The group is rebuilt before this job's own reads are judged; a job for a group that
        // another worker is rebuilding waits for it.
        if (job.group) job.group->build(verifier);
        // Drops this job's reference to the group once it is built, so the judging below no longer
        // holds it.
        job.group.reset();
        bool sound = true;
        // Every range is checked, and one failure makes the verdict unsound; an empty judged list
        // counts as sound.
        for (const Judged& judged : job.judged)
            if (!job.sums->sound(judged.cluster, judged.first, judged.last)) sound = false;
        job.verdict->settle(sound);
        return;
    }
    // The job's own copy takes precedence when it has one.
    const std::uint8_t* data = job.copy.empty() ? job.data : job.copy.data();
    // The span always covers the whole cluster (31 × 0x400 = 0x7C00 bytes), but only blocks
    // first..last are hashed.
    verifier.hash_data(std::span(data, blocks_per_cluster * data_block_size), job.first, job.last, data_h0);
    job.verdict->settle(verifier.cluster_sound(job.cluster, job.hash_block, data_h0, job.first, job.last));
}

}  // namespace palmshore::disc
