/*
 * Reads the FST's files on a worker thread and hands them to the caller piece by piece. Buffers
 * move from free_ to ready_ when the worker fills them, to held_ when next() returns them, and to
 * released_ on the following next() call. The worker refills a released buffer only after that
 * piece's verdict is settled, waiting for it outside the lock. All of these lists and flags are
 * guarded by mutex_, and changed_ wakes both sides.
 */
#include "disc/read_ahead.h"

#include "disc/file_stream.h"

namespace palmshore::disc {

ReadAhead::ReadAhead(std::unique_ptr<DiscReader> reader, WiiPartition partition, const Fst& fst)
    : reader_(std::move(reader)), partition_(std::move(partition)), fst_(fst) {
    // Set before the worker starts, so every read the worker makes leaves a verdict for
    // take_verdict() to collect.
    partition_.defer_verdicts();
    buffers_.resize(pool_size);
    for (std::size_t i = 0; i < pool_size; ++i) {
        buffers_[i].resize(piece_size);
        free_.push_back(i);
    }
    // Started last, once the buffers and the free list exist.
    worker_ = std::thread([this] { run(); });
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so take_buffer's wait sees it.
        stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
    // No check may still be reading a buffer when the buffers go.
    (void)partition_.take_verdict()->damaged();
    for (const Piece& piece : ready_) (void)piece.verdict->damaged();
    for (const Piece& piece : released_) (void)piece.verdict->damaged();
    if (held_verdict_) (void)held_verdict_->damaged();
}

std::size_t ReadAhead::take_buffer() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stop_ || !free_.empty() || !released_.empty(); });
    // Reports the stop before checking free_, so a stopping worker takes no buffer.
    if (stop_) return SIZE_MAX;
    if (!free_.empty()) {
        std::size_t buffer = free_.back();
        free_.pop_back();
        return buffer;
    }
    // The oldest released buffer is reused; its verdict is waited on with the lock released so
    // next() is not blocked meanwhile.
    Piece piece = std::move(released_.front());
    released_.pop_front();
    lock.unlock();
    (void)piece.verdict->damaged();
    return piece.buffer;
}

void ReadAhead::run() {
    auto fail_with = [this](std::string message) {
        std::lock_guard lock(mutex_);
        error_ = std::move(message);
        failed_ = true;
        changed_.notify_all();
    };
    // Starts at node 1, skipping node 0, and hands out directories and empty files as no pieces.
    for (std::uint32_t i = 1; i < fst_.node_count(); ++i) {
        FstNode node = fst_.node(i);
        if (node.is_directory() || node.length == 0) continue;
        auto stream = FileStream::open(partition_, node);
        if (!stream) return fail_with(stream.error());
        while (stream->remaining() > 0) {
            const std::size_t buffer = take_buffer();
            // Only a stop request makes take_buffer return SIZE_MAX.
            if (buffer == SIZE_MAX) return;
            auto got = stream->read(buffers_[buffer]);
            if (!got) {
                {
                    // The checks of the failed read still point into the buffer.
                    std::lock_guard lock(mutex_);
                    // Size 0 marks the piece as holding no data, but its verdict must still be
                    // waited on before the buffer is freed.
                    released_.push_back(Piece{buffer, 0, partition_.take_verdict()});
                }
                return fail_with(got.error());
            }
            {
                std::lock_guard lock(mutex_);
                ready_.push_back(Piece{buffer, *got, partition_.take_verdict()});
            }
            changed_.notify_all();
        }
    }
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

Result<std::span<const std::uint8_t>> ReadAhead::next() {
    std::unique_lock lock(mutex_);
    // The piece given last is released at this call, which is why a span stays valid only until
    // the next one.
    if (held_ != SIZE_MAX) {
        released_.push_back(Piece{held_, 0, std::move(held_verdict_)});
        held_ = SIZE_MAX;
        changed_.notify_all();
    }
    changed_.wait(lock, [this] { return !ready_.empty() || failed_ || finished_; });
    // Pieces read before a failure are still handed out; the error comes only once ready_ is
    // empty.
    if (ready_.empty()) return fail(failed_ ? error_ : std::string("no more file data"));
    Piece piece = std::move(ready_.front());
    ready_.pop_front();
    held_ = piece.buffer;
    held_verdict_ = std::move(piece.verdict);
    return std::span<const std::uint8_t>(buffers_[piece.buffer].data(), piece.size);
}

}  // namespace palmshore::disc
