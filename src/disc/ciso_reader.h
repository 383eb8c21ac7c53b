// CISO ("compact ISO", formats/ciso.md): a plain image with unused blocks left out. A 0x8000-byte
// header holds the magic, the block size (little-endian) and a map of 32,760 bytes, 1 for a
// block stored in the file (in map order after the header), 0 for one that reads as zeros.
// PSP "CSO" files share the magic; the strict map check turns them away.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "disc/disc_reader.h"
#include "disc/image_file.h"

namespace palmshore::disc {

class CisoReader final : public DiscReader {
public:
    static constexpr std::uint32_t magic = 0x4349534F;  // "CISO"
    static constexpr std::size_t header_size = 0x8000;
    static constexpr std::size_t map_entries = header_size - 8;

    static bool probe(std::span<const std::uint8_t> head);
    [[nodiscard]] static Result<std::unique_ptr<DiscReader>> open(const std::filesystem::path& path);

    std::string_view format() const override { return "CISO"; }
    std::uint64_t disc_size() const override { return disc_size_; }
    [[nodiscard]] Status read(std::uint64_t offset, std::span<std::uint8_t> out) override;
    [[nodiscard]] Result<std::unique_ptr<DiscReader>> clone() const override;

private:
    // Absent blocks have no file position.
    static constexpr std::uint32_t absent = 0xFFFFFFFF;

    CisoReader(ImageFile file, std::uint64_t block_size, std::vector<std::uint32_t> stored_index, std::uint64_t disc_size)
        : file_(std::move(file)), block_size_(block_size), stored_index_(std::move(stored_index)), disc_size_(disc_size) {}

    ImageFile file_;
    std::uint64_t block_size_;
    std::vector<std::uint32_t> stored_index_;  // per map entry: rank among stored blocks, or absent
    std::uint64_t disc_size_;
};

}  // namespace palmshore::disc
