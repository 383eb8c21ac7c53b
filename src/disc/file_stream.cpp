/*
 * Maps an FST file node to a byte range of the partition and reads it front to back, each read
 * continuing at position_.
 */
#include "disc/file_stream.h"

#include <algorithm>

namespace palmshore::disc {

Result<FileStream> FileStream::open(WiiPartition& partition, const FstNode& node) {
    // Wii FST file offsets are stored divided by 4.
    std::uint64_t start = std::uint64_t{node.data_offset} << 2;
    std::uint64_t size = node.length;
    // Checking start first keeps data_size() - start from wrapping, so start + size is never
    // computed and cannot overflow.
    if (start > partition.data_size() || size > partition.data_size() - start)
        return fail("file data lies past the end of the partition");
    return FileStream(partition, start, size);
}

Result<std::size_t> FileStream::read(std::span<std::uint8_t> out) {
    std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), remaining()));
    if (count == 0) return std::size_t{0};
    if (auto read = partition_->read(start_ + position_, out.first(count)); !read) return fail(read.error());
    // The position moves only after a successful read.
    position_ += count;
    return count;
}

}  // namespace palmshore::disc
