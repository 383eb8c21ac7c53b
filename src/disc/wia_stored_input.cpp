/*
 * Hands out one group's stored bytes through a single reusable piece buffer. next() gives what is
 * left of a piece, read() copies exact counts and skip() moves past bytes. begin() must come
 * first. taken_ counts every byte handed out, and each file read starts at offset_ + taken_.
 */
#include "disc/wia_stored_input.h"

#include <algorithm>
#include <cstring>

namespace palmshore::disc::wia {

void StoredInput::begin(const WiaFile& file, std::uint64_t offset, std::uint64_t size) {
    file_ = &file;
    offset_ = offset;
    size_ = size;
    taken_ = 0;
    // Marking the piece empty makes the next call read from the new range.
    piece_at_ = piece_end_ = 0;
}

// Reads the next piece, starting where the handed-out bytes end.
Status StoredInput::fill() {
    // The buffer is allocated once and kept across begin() calls.
    if (!piece_) piece_ = std::make_unique_for_overwrite<std::uint8_t[]>(piece_size);
    // The last piece may be short: 0x50000 stored bytes give pieces of 0x40000 and 0x10000.
    std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(piece_size, size_ - taken_));
    if (auto got = file_->read_at(offset_ + taken_, {piece_.get(), count}); !got) return got;
    piece_at_ = 0;
    piece_end_ = count;
    return {};
}

Result<std::span<const std::uint8_t>> StoredInput::next() {
    if (piece_at_ == piece_end_) {
        // An empty span tells the decompressor the input has ended.
        if (taken_ == size_) return std::span<const std::uint8_t>{};
        if (auto filled = fill(); !filled) return fail(filled.error());
    }
    std::span<const std::uint8_t> piece{piece_.get() + piece_at_, piece_end_ - piece_at_};
    taken_ += piece.size();
    piece_at_ = piece_end_;
    return piece;
}

Status StoredInput::read(std::span<std::uint8_t> out) {
    // Checked before copying, so a read that is too long takes nothing.
    if (out.size() > size_ - taken_) return fail("stored data ends early");
    std::size_t from_piece = std::min(out.size(), piece_end_ - piece_at_);
    if (from_piece > 0) std::memcpy(out.data(), piece_.get() + piece_at_, from_piece);
    piece_at_ += from_piece;
    taken_ += from_piece;
    out = out.subspan(from_piece);
    if (out.empty()) return {};
    // Large reads go straight into the caller's buffer; small ones through a new piece.
    if (out.size() >= piece_size) {
        if (auto got = file_->read_at(offset_ + taken_, out); !got) return got;
        taken_ += out.size();
        return {};
    }
    if (auto filled = fill(); !filled) return filled;
    std::memcpy(out.data(), piece_.get(), out.size());
    piece_at_ = out.size();
    taken_ += out.size();
    return {};
}

Status StoredInput::skip(std::uint64_t count) {
    if (count > size_ - taken_) return fail("stored data ends early");
    std::uint64_t in_piece = std::min<std::uint64_t>(count, piece_end_ - piece_at_);
    piece_at_ += static_cast<std::size_t>(in_piece);
    taken_ += count;
    // A skip past the piece drops it, because its bytes no longer follow taken_.
    if (count > in_piece) piece_at_ = piece_end_ = 0;  // past the piece: the next read fills anew
    return {};
}

}  // namespace palmshore::disc::wia
