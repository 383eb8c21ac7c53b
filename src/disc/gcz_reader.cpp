#include "disc/gcz_reader.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <zlib.h>

#include "disc/byte_order.h"
#include "disc/disc_sizes.h"

namespace palmshore::disc {
namespace {

constexpr std::uint64_t pointer_mask = 0x7FFFFFFFFFFFFFFFull;
constexpr std::uint64_t raw_flag = 0x8000000000000000ull;

// Inflates one zlib stream into exactly out.size() bytes; anything else is damage.
Status inflate_block(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, std::uint64_t block) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return fail("cannot start zlib");
    stream.next_in = const_cast<Bytef*>(in.data());
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    int status = inflate(&stream, Z_FINISH);
    std::size_t produced = out.size() - stream.avail_out;
    inflateEnd(&stream);
    if (status != Z_STREAM_END || produced != out.size())
        return fail(fmt::format("bad zlib data in GCZ block {}", block));
    return {};
}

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
    tables->compressed_size = load_le64(&header[0x08]);
    tables->data_size = load_le64(&header[0x10]);
    tables->block_size = load_le32(&header[0x18]);
    std::uint32_t block_count = load_le32(&header[0x1C]);
    std::uint32_t block_size = tables->block_size;
    if (block_size == 0 || block_size > max_block_size)
        return fail(fmt::format("bad GCZ block size {:#x}", block_size));
    if (tables->data_size > 2 * largest_wii_image_size)
        return fail(fmt::format("bad GCZ image size {}", tables->data_size));
    std::uint64_t expected_blocks = (tables->data_size + block_size - 1) / block_size;
    if (block_count != expected_blocks)
        return fail(fmt::format("bad GCZ block count {} for an image of {} bytes", block_count, tables->data_size));
    std::uint64_t data_base = header_size + 12 * std::uint64_t{block_count};
    if (data_base > file->size()) return fail("the GCZ block table runs past the end of the file");
    if (tables->compressed_size > file->size() - data_base)
        return fail("the GCZ block data runs past the end of the file");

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

Status GczReader::load_block(std::uint64_t block) {
    if (block == cached_block_) return {};
    const Tables& t = *tables_;
    std::uint64_t start = t.pointers[block] & pointer_mask;
    std::uint64_t end = block + 1 < t.pointers.size() ? t.pointers[block + 1] & pointer_mask : t.compressed_size;
    if (start > end || end > t.compressed_size)
        return fail(fmt::format("bad GCZ block pointer for block {}", block));
    std::uint64_t length = end - start;
    bool raw = (t.pointers[block] & raw_flag) != 0;
    if (raw ? length != t.block_size : length > 2 * std::uint64_t{t.block_size} + 0x1000)
        return fail(fmt::format("bad stored size {} of GCZ block {}", length, block));

    stored_.resize(static_cast<std::size_t>(length));
    block_.resize(t.block_size);
    std::uint64_t data_base = header_size + 12 * std::uint64_t{t.pointers.size()};
    cached_block_ = UINT64_MAX;
    if (auto read = file_.read(data_base + start, stored_, "a GCZ block"); !read) return read;
    uLong adler = adler32(adler32(0, nullptr, 0), stored_.data(), static_cast<uInt>(stored_.size()));
    if (adler != t.hashes[block]) return fail(fmt::format("checksum mismatch in GCZ block {}", block));
    if (raw) {
        std::copy(stored_.begin(), stored_.end(), block_.begin());
    } else if (auto inflated = inflate_block(stored_, block_, block); !inflated) {
        return inflated;
    }
    cached_block_ = block;
    return {};
}

Status GczReader::read(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset > data_size_ || out.size() > data_size_ - offset)
        return fail(fmt::format("read past the end of the disc at offset {:#x}", offset));
    std::uint32_t block_size = tables_->block_size;
    while (!out.empty()) {
        std::uint64_t block = offset / block_size;
        std::uint64_t inside = offset % block_size;
        std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), block_size - inside));
        if (auto loaded = load_block(block); !loaded) return loaded;
        std::copy_n(block_.begin() + static_cast<std::ptrdiff_t>(inside), count, out.begin());
        out = out.subspan(count);
        offset += count;
    }
    return {};
}

Result<std::unique_ptr<DiscReader>> GczReader::clone() const {
    auto file = file_.reopen();
    if (!file) return fail(file.error());
    return std::unique_ptr<DiscReader>(new GczReader(std::move(*file), tables_));
}

}  // namespace palmshore::disc
