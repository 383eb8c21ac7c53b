// WBFS files (formats/wbfs.md): a one-disc file system whose block table ("wlba") maps each WBFS
// sector of the disc to a sector of the file; sector 0 of the file holds the header, so a table
// entry of 0 means "not stored" and reads as zeros. Files cut for FAT32 (game.wbfs, game.wbf1,
// ... game.wbf9) are read as their concatenation; when parts are missing, the error names the
// first one missing. When a file holds several discs, the first used slot is read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "disc/disc_reader.h"
#include "disc/image_file.h"

namespace palmshore::disc {

class WbfsReader final : public DiscReader {
public:
    static constexpr std::uint32_t magic = 0x57424653;  // "WBFS"

    static bool probe(std::span<const std::uint8_t> head);
    [[nodiscard]] static Result<std::unique_ptr<DiscReader>> open(const std::filesystem::path& path);

    // The parts of a split file: the file itself, then the .wbf1, .wbf2 ... siblings that exist.
    static std::vector<std::filesystem::path> split_parts(const std::filesystem::path& path);

    std::string_view format() const override { return "WBFS"; }
    std::uint64_t disc_size() const override { return disc_size_; }
    [[nodiscard]] Status read(std::uint64_t offset, std::span<std::uint8_t> out) override;
    [[nodiscard]] Result<std::unique_ptr<DiscReader>> clone() const override;

private:
    WbfsReader(ImageFile file, unsigned sector_shift, std::shared_ptr<const std::vector<std::uint16_t>> wlba,
               std::uint64_t disc_size)
        : file_(std::move(file)), sector_shift_(sector_shift), wlba_(std::move(wlba)), disc_size_(disc_size) {}

    ImageFile file_;
    unsigned sector_shift_;
    std::shared_ptr<const std::vector<std::uint16_t>> wlba_;
    std::uint64_t disc_size_;
};

}  // namespace palmshore::disc
