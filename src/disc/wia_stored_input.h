// The stored bytes of one group, read from the file a piece at a time: as input for a
// decompressor (next()), or as data read exactly (read(), for groups stored without compression).
// Memory is one piece, however large the group.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "disc/wia_compression.h"
#include "disc/wia_file.h"
#include "util/result.h"

namespace palmshore::disc::wia {

class StoredInput final : public InputSource, public ByteSource {
public:
    static constexpr std::size_t piece_size = 256 * 1024;

    // Starts on the `size` bytes at `offset` of `file`, which must outlive the reading.
    void begin(const WiaFile& file, std::uint64_t offset, std::uint64_t size);

    [[nodiscard]] Result<std::span<const std::uint8_t>> next() override;
    // Exactly out.size() bytes; "stored data ends early" past the end of the stored bytes.
    [[nodiscard]] Status read(std::span<std::uint8_t> out) override;
    [[nodiscard]] Status skip(std::uint64_t count);

    // Stored bytes not yet handed out.
    std::uint64_t remaining() const { return size_ - taken_; }
    // Stored bytes handed out so far.
    std::uint64_t taken() const { return taken_; }

private:
    [[nodiscard]] Status fill();

    const WiaFile* file_ = nullptr;
    std::uint64_t offset_ = 0;
    std::uint64_t size_ = 0;
    std::uint64_t taken_ = 0;  // bytes handed out, from the piece or read past it
    std::unique_ptr<std::uint8_t[]> piece_;
    std::size_t piece_at_ = 0;   // next byte of the piece to hand out
    std::size_t piece_end_ = 0;  // bytes of the piece that hold stored data
};

}  // namespace palmshore::disc::wia
