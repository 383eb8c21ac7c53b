// Plain disc images (.iso, .gcm): the file is the disc, byte for byte. Recognised only by the
// Wii magic at 0x18 or the GameCube magic at 0x1C, so random files are not taken for discs;
// probed after every container with a magic of its own.
#pragma once

#include <filesystem>
#include <memory>
#include <span>

#include "disc/disc_reader.h"
#include "disc/image_file.h"

namespace palmshore::disc {

class IsoReader final : public DiscReader {
public:
    static bool probe(std::span<const std::uint8_t> head);
    [[nodiscard]] static Result<std::unique_ptr<DiscReader>> open(const std::filesystem::path& path);

    std::string_view format() const override { return "ISO"; }
    std::uint64_t disc_size() const override { return file_.size(); }
    [[nodiscard]] Status read(std::uint64_t offset, std::span<std::uint8_t> out) override;
    [[nodiscard]] Result<std::unique_ptr<DiscReader>> clone() const override;

private:
    explicit IsoReader(ImageFile file) : file_(std::move(file)) {}
    ImageFile file_;
};

}  // namespace palmshore::disc
