// A disc held in memory, presented as a plain image. The fuzz targets and the unit tests feed
// table parsers through it; the launcher itself always reads files.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "disc/disc_reader.h"

namespace palmshore::disc {

class MemoryReader final : public DiscReader {
public:
    explicit MemoryReader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    std::string_view format() const override { return "ISO"; }
    std::uint64_t disc_size() const override { return bytes_.size(); }
    [[nodiscard]] Status read(std::uint64_t offset, std::span<std::uint8_t> out) override;
    [[nodiscard]] Result<std::unique_ptr<DiscReader>> clone() const override;

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace palmshore::disc
