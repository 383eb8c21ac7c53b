/*
 * Reads CISO images. open checks the header, ranks each stored block from the map, checks that the
 * file holds every stored block and that a disc header follows, and sizes the disc from the last
 * stored block. read walks the requested range one block at a time, copying stored blocks from
 * their place in the file and filling absent ones with zeros. clone reopens the file and copies
 * the index, so each reader has its own handle.
 */
#include "disc/ciso_reader.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "disc/byte_order.h"
#include "disc/disc_header.h"
#include "disc/disc_sizes.h"

namespace palmshore::disc {
namespace {

// The size must be a nonzero multiple of 0x8000: for example, 0x200000 passes and 0x800 fails.
bool valid_block_size(std::uint32_t size) { return size != 0 && size % 0x8000 == 0; }

}  // namespace

bool CisoReader::probe(std::span<const std::uint8_t> head) {
    return head.size() >= 4 && load_be32(head.data()) == magic;
}

Result<std::unique_ptr<DiscReader>> CisoReader::open(const std::filesystem::path& path) {
    auto file = ImageFile::open(path);
    if (!file) return fail(file.error());
    std::vector<std::uint8_t> header(header_size);
    if (auto read = file->read(0, header, "the CISO header"); !read) return fail(read.error());
    // The block size sits in header bytes 4 to 7, after the four-byte magic.
    std::uint32_t block_size = load_le32(&header[4]);
    if (!valid_block_size(block_size)) return fail(fmt::format("bad CISO block size {:#x}", block_size));

    std::vector<std::uint32_t> stored_index(map_entries, absent);
    std::uint32_t stored = 0;
    std::size_t last_stored = 0;
    // Stored blocks are ranked in map order: a map of 1,0,1 gives ranks 0, absent and 1, so block
    // 2 lies at header_size + 1 × block_size. Any flag other than 0 or 1 rejects the file.
    for (std::size_t block = 0; block < map_entries; ++block) {
        std::uint8_t flag = header[8 + block];
        if (flag > 1) return fail(fmt::format("bad CISO block map entry {} at block {}", flag, block));
        if (flag == 1) {
            stored_index[block] = stored++;
            last_stored = block;
        }
    }
    if (stored == 0) return fail("the CISO block map holds no block");
    // Block 0 must be stored, because the disc header read next lies in it.
    if (stored_index[0] == absent) return fail("the CISO image does not store its first block");
    // This is done in 64 bits, since up to 32,760 blocks times a 32-bit block size can exceed 32
    // bits.
    std::uint64_t needed = header_size + std::uint64_t{stored} * block_size;
    if (file->size() < needed)
        return fail(fmt::format("the CISO file is truncated: its block map needs {} bytes, the file has {}", needed,
                                file->size()));

    std::array<std::uint8_t, 0x20> disc_head{};
    // The first stored block starts at header_size, and that block is block 0, so this reads the
    // disc's own header.
    if (auto read = file->read(header_size, disc_head, "the disc header"); !read) return fail(read.error());
    if (!has_disc_magic(disc_head)) return fail("the CISO image does not hold a GameCube or Wii disc");
    bool wii = load_be32(&disc_head[0x18]) == wii_magic;
    // used reaches the end of the last stored block: with 0x200000-byte blocks and block 100 last,
    // it is 101 × 0x200000. standard_disc_size then rounds this up.
    std::uint64_t used = (std::uint64_t{last_stored} + 1) * block_size;
    return std::unique_ptr<DiscReader>(
        new CisoReader(std::move(*file), block_size, std::move(stored_index), standard_disc_size(used, wii)));
}

Status CisoReader::read(std::uint64_t offset, std::span<std::uint8_t> out) {
    // The offset is checked first, so `disc_size_ - offset` cannot underflow.
    if (offset > disc_size_ || out.size() > disc_size_ - offset)
        return fail(fmt::format("read past the end of the disc at offset {:#x}", offset));
    while (!out.empty()) {
        std::uint64_t block = offset / block_size_;
        std::uint64_t inside = offset % block_size_;
        // Each pass stays within one block: at offset 0x1F0000 with 0x200000-byte blocks, a
        // 0x20000-byte read takes 0x10000 here and the rest from the next block.
        std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), block_size_ - inside));
        // Blocks beyond the map, which a rounded-up disc size can reach, read as zeros just like
        // absent blocks.
        if (block < stored_index_.size() && stored_index_[block] != absent) {
            std::uint64_t at = header_size + std::uint64_t{stored_index_[block]} * block_size_ + inside;
            if (auto read = file_.read(at, out.first(count), "a CISO block"); !read) return read;
        } else {
            std::fill_n(out.begin(), count, std::uint8_t{0});
        }
        out = out.subspan(count);
        offset += count;
    }
    return {};
}

Result<std::unique_ptr<DiscReader>> CisoReader::clone() const {
    auto file = file_.reopen();
    if (!file) return fail(file.error());
    return std::unique_ptr<DiscReader>(new CisoReader(std::move(*file), block_size_, stored_index_, disc_size_));
}

}  // namespace palmshore::disc
