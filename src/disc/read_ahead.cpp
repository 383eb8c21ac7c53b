#include "disc/read_ahead.h"

#include "disc/file_stream.h"

namespace palmshore::disc {

ReadAhead::ReadAhead(std::unique_ptr<DiscReader> reader, WiiPartition partition, const Fst& fst)
    : reader_(std::move(reader)), partition_(std::move(partition)), fst_(fst) {
    buffers_.resize(pool_size);
    for (std::size_t i = 0; i < pool_size; ++i) {
        buffers_[i].resize(piece_size);
        free_.push_back(i);
    }
    worker_ = std::thread([this] { run(); });
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void ReadAhead::run() {
    auto fail_with = [this](std::string message) {
        std::lock_guard lock(mutex_);
        error_ = std::move(message);
        failed_ = true;
        changed_.notify_all();
    };
    for (std::uint32_t i = 1; i < fst_.node_count(); ++i) {
        FstNode node = fst_.node(i);
        if (node.is_directory() || node.length == 0) continue;
        auto stream = FileStream::open(partition_, node);
        if (!stream) return fail_with(stream.error());
        while (stream->remaining() > 0) {
            std::size_t buffer;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return stop_ || !free_.empty(); });
                if (stop_) return;
                buffer = free_.back();
                free_.pop_back();
            }
            auto got = stream->read(buffers_[buffer]);
            if (!got) return fail_with(got.error());
            {
                std::lock_guard lock(mutex_);
                ready_.push_back(Piece{buffer, *got, partition_.take_damage()});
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
    if (held_ != SIZE_MAX) {
        free_.push_back(held_);
        held_ = SIZE_MAX;
        changed_.notify_all();
    }
    changed_.wait(lock, [this] { return !ready_.empty() || failed_ || finished_; });
    if (ready_.empty()) return fail(failed_ ? error_ : std::string("no more file data"));
    Piece piece = ready_.front();
    ready_.pop_front();
    held_ = piece.buffer;
    held_damaged_ = piece.damaged;
    return std::span<const std::uint8_t>(buffers_[piece.buffer].data(), piece.size);
}

}  // namespace palmshore::disc
