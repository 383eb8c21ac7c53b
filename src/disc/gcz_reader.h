// GCZ (formats/gcz.md): the image cut into equal blocks, each stored zlib-compressed or raw,
// found through a table of 64-bit block pointers; every integer little-endian. Each stored block
// carries an Adler-32 that is checked before any of its bytes are served, so a damaged file
// fails instead of yielding wrong data.
//
// Memory: the block table (shared with clones), and per reader one window of decoded block data
// and one piece of stored data, whatever the block size. Blocks may be as large as the format's
// 32-bit field allows (writers offer 128 MiB and more); a block larger than the window is
// inflated front to back and served one window at a time, and reading backwards inside such a
// block inflates it again from its start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include <zlib.h>

#include "disc/disc_reader.h"
#include "disc/image_file.h"

namespace palmshore::disc {

class GczReader final : public DiscReader {
public:
    static constexpr std::uint32_t magic_le = 0xB10BC001;  // bytes 01 C0 0B B1
    static constexpr std::size_t header_size = 0x20;
    // Decoded bytes held at once, and stored bytes read at once.
    static constexpr std::size_t window_size = 4u << 20;
    static constexpr std::size_t stored_piece_size = 1u << 20;

    static bool probe(std::span<const std::uint8_t> head);
    [[nodiscard]] static Result<std::unique_ptr<DiscReader>> open(const std::filesystem::path& path);

    ~GczReader() override;
    std::string_view format() const override { return "GCZ"; }
    std::uint64_t disc_size() const override { return data_size_; }
    [[nodiscard]] Status read(std::uint64_t offset, std::span<std::uint8_t> out) override;
    [[nodiscard]] Result<std::unique_ptr<DiscReader>> clone() const override;

private:
    struct Tables {
        std::uint64_t data_size;
        std::uint64_t compressed_size;
        std::uint32_t block_size;
        std::vector<std::uint64_t> pointers;
        std::vector<std::uint32_t> hashes;
    };
    // Where block i's stored bytes lie, checked against the table and the file.
    struct StoredBlock {
        std::uint64_t index;
        std::uint64_t offset;  // in the file
        std::uint64_t length;
        bool raw;
    };
    GczReader(ImageFile file, std::shared_ptr<const Tables> tables);

    [[nodiscard]] Result<StoredBlock> stored_block(std::uint64_t block) const;
    [[nodiscard]] Status verify(std::uint64_t block, const StoredBlock& stored);
    [[nodiscard]] Status read_stored(const StoredBlock& stored, std::uint64_t at, std::size_t count);
    [[nodiscard]] Status inflate_into(std::uint64_t block, const StoredBlock& stored, std::span<std::uint8_t> out,
                                      bool last);
    // Makes the window hold the decoded bytes of `block` around `inside`.
    [[nodiscard]] Status load_window(std::uint64_t block, std::uint64_t inside);

    ImageFile file_;
    std::shared_ptr<const Tables> tables_;  // shared with clones: never changes after open
    std::uint64_t data_size_;
    std::uint64_t window_capacity_;

    std::vector<std::uint8_t> window_;  // decoded bytes [window_begin_, + window_.size()) of window_block_
    std::uint64_t window_block_ = UINT64_MAX;
    std::uint64_t window_begin_ = 0;

    std::vector<std::uint8_t> stored_;  // stored bytes [stored_begin_, + stored_.size()) of stored_block_
    std::uint64_t stored_block_ = UINT64_MAX;
    std::uint64_t stored_begin_ = 0;
    std::uint64_t verified_block_ = UINT64_MAX;

    // The inflate stream of inflating_block_, which has produced `inflated_` bytes and consumed
    // `consumed_` stored bytes.
    z_stream zlib_{};
    bool zlib_ready_ = false;
    std::uint64_t inflating_block_ = UINT64_MAX;
    std::uint64_t inflated_ = 0;
    std::uint64_t consumed_ = 0;
};

}  // namespace palmshore::disc
