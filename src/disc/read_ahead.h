// Reads the files of a partition's FST on a worker thread, in node order, while the caller
// writes what has already been read: decryption or decompression on one core, file writing on
// the other.
//
// The worker has its own reader (a clone) and hands out pieces of at most `piece_size` bytes
// through a small fixed pool of buffers, so memory stays at pool_size x piece_size however large
// the files are. The caller takes exactly each file's length in pieces, file after file, in
// the order of the nodes; files of length 0 give no piece. A read error ends the worker; the
// caller gets it with the next piece it asks for. When the partition checks its hashes, each
// piece comes with the verdict of its check, which the hash workers settle while the caller
// writes: the worker does not wait for it, and a buffer is filled again only once its verdict
// is settled. Destroying the ReadAhead stops the worker and waits for it and for the checks.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "disc/disc_reader.h"
#include "disc/fst.h"
#include "disc/wii_partition.h"

namespace palmshore::disc {

class ReadAhead {
public:
    static constexpr std::size_t piece_size = 0x100000;  // 1 MiB
    // Enough pieces in flight that the hash workers have a few behind the one being written.
    static constexpr std::size_t pool_size = 8;

    // `fst` must outlive the ReadAhead. Starts the worker at once.
    ReadAhead(std::unique_ptr<DiscReader> reader, WiiPartition partition, const Fst& fst);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next piece, valid until the next call; an error when the worker failed.
    [[nodiscard]] Result<std::span<const std::uint8_t>> next();
    // The check of the piece that next() gave last: damaged() waits for it.
    const std::shared_ptr<HashVerdict>& verdict() const { return held_verdict_; }

private:
    struct Piece {
        std::size_t buffer;
        std::size_t size;
        std::shared_ptr<HashVerdict> verdict;
    };
    void run();
    // A buffer to fill, once its last check is done; SIZE_MAX when told to stop.
    std::size_t take_buffer();

    std::unique_ptr<DiscReader> reader_;
    WiiPartition partition_;
    const Fst& fst_;
    std::vector<std::vector<std::uint8_t>> buffers_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::size_t> free_;  // buffers the worker may fill
    std::deque<Piece> released_;     // written, perhaps still being checked
    std::deque<Piece> ready_;        // filled, in order
    std::string error_;              // set by the worker when it failed
    bool failed_ = false;
    bool finished_ = false;          // the worker read every file
    bool stop_ = false;
    std::size_t held_ = SIZE_MAX;    // the buffer the caller holds
    std::shared_ptr<HashVerdict> held_verdict_;
    std::thread worker_;
};

}  // namespace palmshore::disc
