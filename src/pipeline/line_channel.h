// The channel between a child's two pipe readers and the worker that logs their lines.
//
// Lines travel in batches (all the lines of one pipe read), so a chatty tool costs one lock per
// read rather than one per line. The channel is bounded by the bytes it holds: when the worker
// falls behind a tool that floods its pipes, the readers wait, the pipes fill and the tool
// waits, instead of the launcher's memory growing without end. The worker never waits for a
// reader, so this cannot deadlock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace palmshore {

class LineChannel {
public:
    using Batch = std::vector<std::string>;
    enum class Received { Lines, TimedOut, Closed };

    explicit LineChannel(int senders, std::size_t capacity_bytes = 4 * 1024 * 1024)
        : senders_(senders), capacity_(capacity_bytes) {}

    // False once the receiving end is gone: the reader should stop.
    bool send(Batch batch) {
        std::size_t bytes = 0;
        for (const std::string& line : batch) bytes += line.size() + 1;
        std::unique_lock lock(mutex_);
        // A batch larger than the capacity still goes through once the channel is empty.
        room_.wait(lock, [&] { return !receiving_ || queued_bytes_ == 0 || queued_bytes_ + bytes <= capacity_; });
        if (!receiving_) return false;
        queued_bytes_ += bytes;
        batches_.push_back({std::move(batch), bytes});
        lock.unlock();
        ready_.notify_one();
        return true;
    }

    // Called once by each reader when it stops, whatever the reason.
    void sender_done() {
        {
            std::lock_guard lock(mutex_);
            --senders_;
        }
        ready_.notify_one();
    }

    // Waits up to `limit` for a batch. Closed: every reader has stopped and everything is taken.
    Received receive(Batch& batch, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_for(lock, limit, [&] { return !batches_.empty() || senders_ == 0; }))
            return Received::TimedOut;
        if (batches_.empty()) return Received::Closed;
        batch = std::move(batches_.front().lines);
        queued_bytes_ -= batches_.front().bytes;
        batches_.pop_front();
        lock.unlock();
        room_.notify_all();
        return Received::Lines;
    }

    // The worker gives up (it is unwinding): waiting readers return and later sends fail.
    void close_receiving_end() {
        {
            std::lock_guard lock(mutex_);
            receiving_ = false;
            batches_.clear();
            queued_bytes_ = 0;
        }
        room_.notify_all();
    }

private:
    struct Queued {
        Batch lines;
        std::size_t bytes;
    };
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::deque<Queued> batches_;
    std::size_t queued_bytes_ = 0;
    int senders_;
    const std::size_t capacity_;
    bool receiving_ = true;
};

}  // namespace palmshore
