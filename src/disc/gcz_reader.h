// GCZ (formats/gcz.md): the image cut into equal blocks, each stored zlib-compressed or raw,
// found through a table of 64-bit block pointers; every integer little-endian. Each stored block
// carries an Adler-32 that is checked, so a damaged file fails instead of yielding wrong data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "disc/disc_reader.h"
#include "disc/image_file.h"

namespace palmshore::disc {

class GczReader final : public DiscReader {
public:
    static constexpr std::uint32_t magic_le = 0xB10BC001;  // bytes 01 C0 0B B1
    static constexpr std::size_t header_size = 0x20;
    // Larger blocks are not written by any known tool; the cap bounds the block buffers.
    static constexpr std::uint32_t max_block_size = 64u << 20;

    static bool probe(std::span<const std::uint8_t> head);
    [[nodiscard]] static Result<std::unique_ptr<DiscReader>> open(const std::filesystem::path& path);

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
    GczReader(ImageFile file, std::shared_ptr<const Tables> tables)
        : file_(std::move(file)), tables_(std::move(tables)), data_size_(tables_->data_size) {}

    [[nodiscard]] Status load_block(std::uint64_t block);

    ImageFile file_;
    std::shared_ptr<const Tables> tables_;  // shared with clones: never changes after open
    std::uint64_t data_size_;
    std::vector<std::uint8_t> stored_;      // the stored bytes of one block
    std::vector<std::uint8_t> block_;       // the decompressed block
    std::uint64_t cached_block_ = UINT64_MAX;
};

}  // namespace palmshore::disc
