// TGC files: a GameCube game (usually a demo) packed inside demo discs. The file is a TGC header
// (magic 0xAE0F38A2, header size H at 0x08) followed by a GameCube disc whose DOL, FST and file
// area were moved. The disc is the file without its first H bytes, with three corrections served
// on the fly: the header's DOL offset (0x420) becomes u32(0x1C) - H, its FST offset (0x424)
// becomes u32(0x10) - H, and every file entry of the FST is shifted from the "virtual" file
// area (u32(0x34)) to the real one (u32(0x24) - H). Everything else is read unchanged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "disc/disc_reader.h"
#include "platform/input_file.h"

namespace palmshore::disc {

inline constexpr std::uint32_t tgc_magic = 0xAE0F38A2;

class TgcReader final : public DiscReader {
public:
    static bool probe(std::span<const std::uint8_t> head);
    [[nodiscard]] static Result<std::unique_ptr<DiscReader>> open(const std::filesystem::path& path);

    std::string_view format() const override { return "TGC"; }
    std::uint64_t disc_size() const override;
    [[nodiscard]] Status read(std::uint64_t offset, std::span<std::uint8_t> out) override;
    [[nodiscard]] Result<std::unique_ptr<DiscReader>> clone() const override;

private:
    struct Layout;  // header values and the corrected FST; shared by clones
    explicit TgcReader(std::shared_ptr<const Layout> layout) : layout_(std::move(layout)) {}

    std::shared_ptr<const Layout> layout_;
    std::optional<platform::InputFile> file_;  // opened on first read
};

}  // namespace palmshore::disc
