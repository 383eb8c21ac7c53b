/*
 * Reads a GCZ image as a flat disc. open() checks the header and loads the block table into
 * Tables, which clones share. read() splits each request at block boundaries and copies from a
 * window of decoded bytes that load_window() fills: it locates the block's stored bytes
 * (stored_block), checks the Adler-32 of the whole stored block (verify), then copies raw bytes or
 * inflates with a z_stream kept open across calls, so forward reads inside one block carry on
 * where they stopped. read_stored() keeps the last stored piece in stored_, shared by verify,
 * inflate_into and the raw copy, and each cache is marked empty before it is refilled.
 */
#include "disc/gcz_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <fmt/format.h>

#include "disc/byte_order.h"
#include "disc/disc_sizes.h"

namespace palmshore::disc {
namespace {

// A stored pointer's top bit marks a raw block; the other 63 bits give the block's start, counted
// from the end of the block table.
constexpr std::uint64_t pointer_mask = 0x7FFFFFFFFFFFFFFFull;
constexpr std::uint64_t raw_flag = 0x8000000000000000ull;

}  // namespace

bool GczReader::probe(std::span<const std::uint8_t> head) {
    return head.size() >= header_size && load_le32(head.data()) == magic_le;
}

Result<std::unique_ptr<DiscReader>> GczReader::open(const std::filesystem::path& path) {
    auto file = ImageFile::open(path);
    if (!file) return fail(file.error());
    std::array<std::uint8_t, header_size> header{};
    if (auto read = file->read(0, header, "the GCZ header"); !read) return fail(read.error());

    auto tables = std::make_shared<Tables>();
    // Header fields: compressed size at 0x08, image size at 0x10, block size at 0x18, block count
    // at 0x1C.
    tables->compressed_size = load_le64(&header[0x08]);
    tables->data_size = load_le64(&header[0x10]);
    tables->block_size = load_le32(&header[0x18]);
    std::uint32_t block_count = load_le32(&header[0x1C]);
    std::uint32_t block_size = tables->block_size;
    // Any block size the 32-bit field holds is valid: large blocks are inflated a window at a time.
    if (block_size == 0) return fail(fmt::format("bad GCZ block size {:#x}", block_size));
    if (tables->data_size > 2 * largest_wii_image_size)
        return fail(fmt::format("bad GCZ image size {}", tables->data_size));
    // Ceiling division: 0x30001 bytes in 0x10000-byte blocks needs 4 blocks, the last holding one
    // byte.
    std::uint64_t expected_blocks = (tables->data_size + block_size - 1) / block_size;
    if (block_count != expected_blocks)
        return fail(fmt::format("bad GCZ block count {} for an image of {} bytes", block_count, tables->data_size));
    // Each block has an 8-byte pointer and a 4-byte checksum, so with 4 blocks the data starts at
    // 0x20 + 48 = 0x50.
    std::uint64_t data_base = header_size + 12 * std::uint64_t{block_count};
    if (data_base > file->size()) return fail("the GCZ block table runs past the end of the file");
    if (tables->compressed_size > file->size() - data_base)
        return fail("the GCZ block data runs past the end of the file");

    // The table holds all pointers first, then all checksums: checksum i sits at 8 * count + 4 *
    // i.
    std::vector<std::uint8_t> table(12 * std::size_t{block_count});
    if (auto read = file->read(header_size, table, "the GCZ block table"); !read) return fail(read.error());
    tables->pointers.resize(block_count);
    tables->hashes.resize(block_count);
    for (std::size_t i = 0; i < block_count; ++i) {
        tables->pointers[i] = load_le64(&table[8 * i]);
        tables->hashes[i] = load_le32(&table[8 * std::size_t{block_count} + 4 * i]);
    }
    return std::unique_ptr<DiscReader>(new GczReader(std::move(*file), std::move(tables)));
}

GczReader::GczReader(ImageFile file, std::shared_ptr<const Tables> tables)
    : file_(std::move(file)),
      tables_(std::move(tables)),
      data_size_(tables_->data_size),
      window_capacity_(std::min<std::uint64_t>(window_size, tables_->block_size)) {}

GczReader::~GczReader() {
    if (zlib_ready_) inflateEnd(&zlib_);
}

Result<GczReader::StoredBlock> GczReader::stored_block(std::uint64_t block) const {
    const Tables& t = *tables_;
    std::uint64_t start = t.pointers[block] & pointer_mask;
    // A block ends where the next one begins; the last ends at compressed_size.
    std::uint64_t end = block + 1 < t.pointers.size() ? t.pointers[block + 1] & pointer_mask : t.compressed_size;
    if (start > end || end > t.compressed_size)
        return fail(fmt::format("bad GCZ block pointer for block {}", block));
    std::uint64_t length = end - start;
    bool raw = (t.pointers[block] & raw_flag) != 0;
    // A raw block must store exactly block_size bytes; a compressed one is capped, which bounds
    // what verify and inflate read for it.
    if (raw ? length != t.block_size : length > 2 * std::uint64_t{t.block_size} + 0x1000)
        return fail(fmt::format("bad stored size {} of GCZ block {}", length, block));
    std::uint64_t data_base = header_size + 12 * std::uint64_t{t.pointers.size()};
    // Pointers count from the data base: with 4 blocks, a start of 0x100 is file offset 0x150.
    return StoredBlock{block, data_base + start, length, raw};
}

// Keeps stored bytes [at, at + count) of the block in stored_, reading them only when needed.
Status GczReader::read_stored(const StoredBlock& stored, std::uint64_t at, std::size_t count) {
    // Served from stored_ when the whole range lies inside the bytes already held.
    if (stored_block_ == stored.index && at >= stored_begin_ && at + count <= stored_begin_ + stored_.size())
        return {};
    // An inflate stream still holding input from the old bytes could not go on.
    if (zlib_.avail_in != 0) inflating_block_ = UINT64_MAX;
    // Cleared before the read, so a failed read leaves stored_ claimed by no block.
    stored_block_ = UINT64_MAX;
    stored_.resize(count);
    if (auto read = file_.read(stored.offset + at, stored_, "a GCZ block"); !read) return read;
    stored_block_ = stored.index;
    stored_begin_ = at;
    return {};
}

// The Adler-32 covers the stored bytes, so the whole block is checked before any of it is used.
// A block that fits one piece stays in memory for the inflate that follows.
Status GczReader::verify(std::uint64_t block, const StoredBlock& stored) {
    // Only the last verified block is remembered; returning to an earlier one hashes it again.
    if (verified_block_ == block) return {};
    uLong adler = adler32(0, nullptr, 0);
    // Hashed in pieces: a 2.5 MiB stored block is read as 1, 1 and 0.5 MiB.
    for (std::uint64_t at = 0; at < stored.length;) {
        std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(stored_piece_size, stored.length - at));
        if (auto read = read_stored(stored, at, count); !read) return read;
        const std::uint8_t* bytes = stored_.data() + (at - stored_begin_);
        adler = adler32(adler, bytes, static_cast<uInt>(count));
        at += count;
    }
    // verified_block_ is set only on a match, so a bad block fails on every attempt.
    if (adler != tables_->hashes[block]) return fail(fmt::format("checksum mismatch in GCZ block {}", block));
    verified_block_ = block;
    return {};
}

// Inflates the next out.size() bytes of the block. With `last`, they end the block, and the
// stream must end exactly there.
Status GczReader::inflate_into(std::uint64_t block, const StoredBlock& stored, std::span<std::uint8_t> out,
                               bool last) {
    auto bad = [&] { return fail(fmt::format("bad zlib data in GCZ block {}", block)); };
    std::uint8_t beyond = 0;  // room for one byte too many, to learn whether the stream ends
    bool checking_end = false;
    zlib_.next_out = out.data();
    zlib_.avail_out = static_cast<uInt>(out.size());
    while (true) {
        // A full buffer ends a middle piece; at the block's end, one spare byte tests whether the
        // stream holds more.
        if (zlib_.avail_out == 0) {
            if (!last) break;
            if (checking_end) return bad();  // the stream holds more than the block
            checking_end = true;
            zlib_.next_out = &beyond;
            zlib_.avail_out = 1;
        }
        // The next stored piece is handed over only once zlib has used all its input; consumed_
        // counts the bytes handed over.
        if (zlib_.avail_in == 0 && consumed_ < stored.length) {
            std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(stored_piece_size, stored.length - consumed_));
            if (auto read = read_stored(stored, consumed_, count); !read) return read;
            zlib_.next_in = stored_.data() + (consumed_ - stored_begin_);
            zlib_.avail_in = static_cast<uInt>(count);
            consumed_ += count;
        }
        uInt before = zlib_.avail_out;
        int status = inflate(&zlib_, Z_NO_FLUSH);
        // A byte landing in `beyond` is not block data and is not counted.
        if (!checking_end) inflated_ += before - zlib_.avail_out;
        if (status == Z_STREAM_END) {
            // The end is right only at the block's end with `out` exactly filled: avail_out is 1
            // when the spare byte is still free, 0 when it was never offered.
            if (!last || zlib_.avail_out != (checking_end ? 1u : 0u)) return bad();
            break;
        }
        if (status != Z_OK) return bad();  // damaged, or ends before the block does
    }
    return {};
}

Status GczReader::load_window(std::uint64_t block, std::uint64_t inside) {
    const std::uint64_t block_size = tables_->block_size;
    // Windows start at multiples of the capacity: with 4 MiB windows, inside 9 MiB gives begin 8
    // MiB; a block's last window may be shorter.
    std::uint64_t begin = inside / window_capacity_ * window_capacity_;
    std::size_t length = static_cast<std::size_t>(std::min(window_capacity_, block_size - begin));
    if (window_block_ == block && window_begin_ == begin && window_.size() == length) return {};
    auto stored = stored_block(block);
    if (!stored) return fail(stored.error());
    // Every block, raw or compressed, is verified before any of its bytes is served.
    if (auto checked = verify(block, *stored); !checked) return checked;

    // Marked empty until the new window is complete, so a failure leaves no stale window behind.
    window_block_ = UINT64_MAX;
    if (stored->raw) {
        if (auto read = read_stored(*stored, begin, length); !read) return read;
        // Copied out because the next read_stored may refill stored_.
        window_.assign(stored_.begin() + static_cast<std::ptrdiff_t>(begin - stored_begin_),
                       stored_.begin() + static_cast<std::ptrdiff_t>(begin - stored_begin_ + length));
    } else {
        // The stream restarts for another block, or when the window lies before what it has
        // already produced.
        if (inflating_block_ != block || inflated_ > begin) {
            int status = zlib_ready_ ? inflateReset(&zlib_) : inflateInit(&zlib_);
            if (status != Z_OK) return fail("cannot start zlib");
            zlib_ready_ = true;
            // Drops any input left from the old stream, so feeding begins again at stored byte 0.
            zlib_.avail_in = 0;
            inflating_block_ = block;
            inflated_ = 0;
            consumed_ = 0;
        }
        while (inflated_ < begin) {  // forward to the window, through the window's own buffer
            // For a window at 8 MiB on a fresh stream, this inflates and discards two 4 MiB pieces
            // first.
            window_.resize(static_cast<std::size_t>(std::min(window_capacity_, begin - inflated_)));
            if (auto skipped = inflate_into(block, *stored, window_, false); !skipped) {
                // A stream stopped midway is marked unusable so the next load restarts it.
                inflating_block_ = UINT64_MAX;
                return skipped;
            }
        }
        window_.resize(length);
        // Only the block's final window makes inflate_into check that the stream ends there.
        if (auto inflated = inflate_into(block, *stored, window_, begin + length == block_size); !inflated) {
            inflating_block_ = UINT64_MAX;
            return inflated;
        }
    }
    window_block_ = block;
    window_begin_ = begin;
    return {};
}

Status GczReader::read(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset > data_size_ || out.size() > data_size_ - offset)
        return fail(fmt::format("read past the end of the disc at offset {:#x}", offset));
    std::uint32_t block_size = tables_->block_size;
    while (!out.empty()) {
        // With 0x8000-byte blocks, offset 0x18010 is block 3, byte 0x10.
        std::uint64_t block = offset / block_size;
        std::uint64_t inside = offset % block_size;
        if (auto loaded = load_window(block, inside); !loaded) return loaded;
        std::size_t count = static_cast<std::size_t>(
            std::min<std::uint64_t>(out.size(), window_begin_ + window_.size() - inside));
        std::memcpy(out.data(), window_.data() + (inside - window_begin_), count);
        out = out.subspan(count);
        offset += count;
    }
    return {};
}

Result<std::unique_ptr<DiscReader>> GczReader::clone() const {
    // The clone reopens the file and starts with its own empty window, stored piece and stream.
    auto file = file_.reopen();
    if (!file) return fail(file.error());
    return std::unique_ptr<DiscReader>(new GczReader(std::move(*file), tables_));
}

}  // namespace palmshore::disc
