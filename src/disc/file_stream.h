// One file of a game partition's FST, read as a stream that ends after the file's length.
//
// Errors of open(): "file data lies past the end of the partition" when the node's offset and
// length do not fit in the partition. read() gives the partition's read errors.
#pragma once

#include <cstdint>
#include <span>

#include "disc/fst.h"
#include "disc/wii_partition.h"

namespace palmshore::disc {

class FileStream {
public:
    // Borrows `partition`, which must outlive the stream.
    [[nodiscard]] static Result<FileStream> open(WiiPartition& partition, const FstNode& node);

    std::uint64_t size() const { return size_; }
    std::uint64_t remaining() const { return size_ - position_; }

    // The next min(out.size(), remaining()) bytes; 0 at the end of the file.
    [[nodiscard]] Result<std::size_t> read(std::span<std::uint8_t> out);

private:
    FileStream(WiiPartition& partition, std::uint64_t start, std::uint64_t size)
        : partition_(&partition), start_(start), size_(size) {}

    WiiPartition* partition_;
    std::uint64_t start_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
};

}  // namespace palmshore::disc
