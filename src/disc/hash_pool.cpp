#include "disc/hash_pool.h"

#include <algorithm>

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
    settled_.notify_all();
}

bool HashVerdict::damaged() {
    std::unique_lock lock(mutex_);
    settled_.wait(lock, [this] { return pending_ == 0; });
    return damaged_;
}

void HashVerdict::mark_damaged() {
    std::lock_guard lock(mutex_);
    damaged_ = true;
}

unsigned HashPool::default_threads() {
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 2 ? hardware - 1 : 1;
}

Result<std::shared_ptr<HashPool>> HashPool::create(std::span<const std::uint8_t> h3, unsigned threads) {
    if (threads == 0) threads = default_threads();
    std::shared_ptr<HashPool> pool(new HashPool());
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
    job.verdict->add();
    {
        std::unique_lock lock(mutex_);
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
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        changed_.notify_all();
        const std::uint8_t* data = job.copy.empty() ? job.data : job.copy.data();
        verifier.hash_data(std::span(data, blocks_per_cluster * data_block_size), job.first, job.last, data_h0);
        job.verdict->settle(verifier.cluster_sound(job.cluster, job.hash_block, data_h0, job.first, job.last));
    }
}

}  // namespace palmshore::disc
