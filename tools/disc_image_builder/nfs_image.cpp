/*
 * Turns a plan into a title folder in the nfs layout. A Wii image is first written in the
 * HashedPlain cluster form to a temporary file. Its non-zero 0x8000-byte blocks are then grouped
 * into at most nfs_max_ranges ranges, and an optional tail is cut away. A 0x200-byte header
 * listing the ranges goes first into the hif_NNNNNN.nfs stream. Each listed block follows it,
 * AES-128-CBC encrypted with the key and an IV holding the block number. The 16-byte key is
 * written to code/htk.bin. The temporary image is removed when write_nfs returns, whether it
 * succeeds or fails.
 */
#include "nfs_image.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

#include "byte_order.h"
#include "output_file.h"
#include "util/file_ops.h"
#include "wii_image.h"

namespace palmshore::image_builder {

namespace {

constexpr std::uint64_t block_size = 0x8000;
constexpr std::uint64_t header_size = 0x200;

using Ranges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Reads the image one block at a time. All-zero blocks are left out, and each non-zero block
// either extends the last range or starts a new one. For example, non-zero blocks 2, 3, 4 and 9
// give {(2,3),(9,1)}. A trailing partial block is never read.
Result<Ranges> used_ranges(const std::filesystem::path& image, std::uint64_t size) {
    std::ifstream in(image, std::ios::binary);
    if (!in) return fail(cannot("open", image, std::strerror(errno)));
    Ranges ranges;
    std::vector<char> block(block_size);
    const std::uint64_t blocks = size / block_size;
    for (std::uint64_t b = 0; b < blocks; ++b) {
        in.read(block.data(), block_size);
        if (!in) return fail(cannot("read", image, "unexpected end of file"));
        if (std::all_of(block.begin(), block.end(), [](char c) { return c == 0; })) continue;
        if (!ranges.empty() && ranges.back().first + ranges.back().second == b)
            ++ranges.back().second;
        else
            ranges.emplace_back(static_cast<std::uint32_t>(b), 1);
    }
    // Too many ranges: store the smallest gaps as zero blocks.
    while (ranges.size() > nfs_max_ranges) {
        // Each round merges the pair with the smallest gap (the first one on ties), absorbing the
        // zero blocks between them. For example, (2,3),(9,1) has gap 4 and becomes (2,8).
        std::size_t best = 0;
        std::uint64_t best_gap = ~std::uint64_t{0};
        for (std::size_t i = 0; i + 1 < ranges.size(); ++i) {
            const std::uint64_t gap = ranges[i + 1].first - (ranges[i].first + ranges[i].second);
            if (gap < best_gap) best_gap = gap, best = i;
        }
        ranges[best].second = ranges[best + 1].first + ranges[best + 1].second - ranges[best].first;
        ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(best + 1));
    }
    return ranges;
}

// Drops every listed block at or after `end`.
void cut_ranges(Ranges& ranges, std::uint64_t end) {
    // A range that crosses end is shortened, and one starting at or past end becomes empty and is
    // erased. With end 6, (2,8) becomes (2,4).
    for (auto& [first, count] : ranges)
        if (std::uint64_t{first} + count > end) count = first >= end ? 0 : static_cast<std::uint32_t>(end - first);
    std::erase_if(ranges, [](const auto& range) { return range.second == 0; });
}

// The concatenated hif_NNNNNN.nfs stream, split into parts of nfs_part_size bytes.
class PartWriter {
public:
    explicit PartWriter(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // The first part is opened on the first write, and a new part opens whenever the current one
    // holds nfs_part_size bytes. The header and the blocks therefore form one continuous stream
    // that may cross part boundaries.
    Status write(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            if (!out_ || written_in_part_ == nfs_part_size) {
                if (auto ok = next_part(); !ok) return ok;
            }
            const auto piece = std::min<std::uint64_t>(bytes.size(), nfs_part_size - written_in_part_);
            if (auto ok = out_->write_at(written_in_part_, bytes.first(piece)); !ok) return ok;
            written_in_part_ += piece;
            bytes = bytes.subspan(piece);
        }
        return {};
    }

    // Only the open part is finished here; earlier parts were finished when the next one opened.
    // If nothing was written, no part file exists.
    Status finish() {
        if (out_) return out_->finish(written_in_part_);
        return {};
    }

    // Part paths in creation order, numbered from 000000.
    std::vector<std::filesystem::path> parts;

private:
    Status next_part() {
        if (out_) {
            if (auto ok = out_->finish(written_in_part_); !ok) return ok;
        }
        // The number is taken from parts.size() before the push_back, so the first part is
        // hif_000000.nfs.
        auto path = folder_ / fmt::format("hif_{:06}.nfs", parts.size());
        auto file = OutputFile::create(path);
        if (!file) return fail(file.error());
        out_.emplace(std::move(*file));
        parts.push_back(std::move(path));
        written_in_part_ = 0;
        return {};
    }

    std::filesystem::path folder_;
    std::optional<OutputFile> out_;
    std::uint64_t written_in_part_ = 0;
};

}  // namespace

AesKey default_nfs_key(const ImagePlan& spec) {
    // The key is the first 16 of the 20 SHA-1 bytes of a fixed prefix plus the game id, so the
    // same id always gives the same key.
    const std::string seed = "palmshore test htk " + spec.game_id;
    const auto digest = sha1(std::span(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size()));
    AesKey key{};
    std::memcpy(key.data(), digest.data(), key.size());
    return key;
}

Result<NfsInfo> write_nfs(const ImagePlan& spec_in, const std::filesystem::path& title_folder, const AesKey& key,
                          std::uint64_t unstored_tail_blocks) {
    ImagePlan spec = spec_in;
    spec.full_size = false;  // blocks past the data are not stored anyway
    const auto plain = title_folder / "plain-image.tmp";
    auto image = write_wii_image(spec, plain, ClusterForm::HashedPlain);
    if (!image) return fail(image.error());
    // Removes the temporary image on every return from here on, including failures; the result of
    // the removal is ignored.
    struct RemoveTemp {
        std::filesystem::path path;
        ~RemoveTemp() { (void)remove_path(path); }
    } remove_temp{plain};

    auto ranges = used_ranges(plain, image->image_size);
    if (!ranges) return fail(ranges.error());
    const std::uint64_t disc_blocks = image->image_size / block_size;
    // At least one block must stay stored, so a 10-block disc accepts a tail of 0 to 9.
    if (unstored_tail_blocks >= disc_blocks)
        return fail(fmt::format("cannot leave {} of the disc's {} blocks unstored", unstored_tail_blocks, disc_blocks));
    // Blocks from disc_blocks minus the tail onwards are dropped even if they hold data. The
    // header lists only what remains.
    cut_ranges(*ranges, disc_blocks - unstored_tail_blocks);

    NfsInfo info;
    info.ranges = *ranges;
    std::vector<std::uint8_t> header(header_size, 0);
    // Magic at 0, 1 at 0x04 and the range count at 0x10, followed by 8-byte (first block, count)
    // pairs from 0x14 and the closing magic at 0x1FC. Pairs that end before 0x1FC leave room for
    // 61 ranges.
    std::memcpy(header.data(), "EGGS", 4);
    put_be32(&header[0x04], 1);
    put_be32(&header[0x10], static_cast<std::uint32_t>(info.ranges.size()));
    for (std::size_t i = 0; i < info.ranges.size(); ++i) {
        put_be32(&header[0x14 + i * 8], info.ranges[i].first);
        put_be32(&header[0x18 + i * 8], info.ranges[i].second);
    }
    std::memcpy(&header[0x1FC], "SGGE", 4);

    PartWriter writer(title_folder / "content");
    if (auto ok = writer.write(header); !ok) return fail(ok.error());
    std::ifstream in(plain, std::ios::binary);
    if (!in) return fail(cannot("open", plain, std::strerror(errno)));
    std::vector<std::uint8_t> block(block_size);
    for (const auto& [first, count] : info.ranges) {
        // Each range is read from its own offset, because the zero blocks between ranges are not
        // part of the stream.
        in.seekg(static_cast<std::streamoff>(std::uint64_t{first} * block_size));
        for (std::uint64_t b = first; b < std::uint64_t{first} + count; ++b) {
            in.read(reinterpret_cast<char*>(block.data()), block_size);
            if (!in) return fail(cannot("read", plain, "unexpected end of file"));
            std::array<std::uint8_t, 16> iv{};
            // The IV is zero except for the block number, stored big-endian in its last 8 bytes.
            // Block 5's IV therefore ends in 05, and each block decrypts on its own.
            put_be64(&iv[8], b);
            // The block is encrypted in place, so it is read again from the image for every block.
            aes128_cbc_encrypt(key, iv, block);
            if (auto ok = writer.write(block); !ok) return fail(ok.error());
        }
    }
    if (auto ok = writer.finish(); !ok) return fail(ok.error());
    // The part paths are taken only after finish, so the last part is already closed.
    info.parts = std::move(writer.parts);

    // htk.bin holds the 16 raw key bytes and nothing else.
    info.key_file = title_folder / "code" / "htk.bin";
    auto key_out = OutputFile::create(info.key_file);
    if (!key_out) return fail(key_out.error());
    if (auto ok = key_out->write_at(0, key); !ok) return fail(ok.error());
    if (auto ok = key_out->finish(key.size()); !ok) return fail(ok.error());
    return info;
}

}  // namespace palmshore::image_builder
