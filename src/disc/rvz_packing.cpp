/*
 * Decodes RVZ packed records into a group's bytes as a pull stream. begin sets the bounds, read
 * hands out bytes and fetches each record header through next_record when the current record is
 * used up, and finish checks that the records end exactly at the packed size. consumed_ never
 * passes packed_size_ and produced_ never passes out_size_, because each is checked before it
 * grows, so the remaining-size subtractions cannot wrap.
 */
#include "disc/rvz_packing.h"

#include <array>

#include "disc/wia_format.h"

namespace palmshore::disc::wia {

namespace {
// The top bit of a record's header word marks a junk record; the other 31 bits are its length.
constexpr std::uint32_t junk_flag = 0x80000000u;
constexpr std::uint64_t junk_period = 0x8000;
}  // namespace

void RvzUnpacker::begin(ByteSource& in, std::uint64_t packed_size, std::uint64_t out_size,
                        std::uint64_t data_position, JunkGenerator& junk) {
    in_ = &in;
    junk_ = &junk;
    packed_size_ = packed_size;
    consumed_ = 0;
    out_size_ = out_size;
    produced_ = 0;
    position_ = data_position;
    record_left_ = 0;
}

Status RvzUnpacker::next_record() {
    if (packed_size_ - consumed_ < 4) return fail("RVZ packed record header ends early");
    std::array<std::uint8_t, 4> head;
    if (auto got = in_->read(head); !got) return got;
    consumed_ += 4;
    std::uint32_t word = load_be32(head.data());
    std::uint64_t length = word & ~junk_flag;
    if (length > out_size_ - produced_) return fail("RVZ packed data is larger than its group");
    junk_record_ = (word & junk_flag) != 0;
    if (junk_record_) {
        if (packed_size_ - consumed_ < JunkGenerator::seed_bytes) return fail("RVZ junk seed ends early");
        std::array<std::uint8_t, JunkGenerator::seed_bytes> seed;
        if (auto got = in_->read(seed); !got) return got;
        consumed_ += seed.size();
        junk_->seed_from_bytes(seed);
        // Aligns the freshly seeded stream with the 32 KiB period: data_position 0x12345 with
        // 0x100 bytes already produced skips 0x12445 % 0x8000 = 0x2445 bytes.
        junk_->skip(static_cast<std::size_t>((position_ + produced_) % junk_period));
    } else if (packed_size_ - consumed_ < length) {
        return fail("RVZ literal data ends early");
    }
    record_left_ = length;
    return {};
}

Status RvzUnpacker::read(std::span<std::uint8_t> out) {
    while (!out.empty()) {
        if (record_left_ == 0) {
            // Output is still wanted but no record is left to supply it.
            if (consumed_ == packed_size_) return fail("RVZ packed data is smaller than its group");
            if (auto ok = next_record(); !ok) return ok;
            continue;
        }
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), record_left_));
        if (junk_record_) {
            junk_->generate(out.first(n));
        } else {
            if (auto got = in_->read(out.first(n)); !got) return got;
            consumed_ += n;
        }
        record_left_ -= n;
        produced_ += n;
        out = out.subspan(n);
    }
    return {};
}

Status RvzUnpacker::finish() {
    if (produced_ != out_size_ || record_left_ != 0) return fail("RVZ packed data is smaller than its group");
    // With produced_ equal to out_size_, next_record accepts only records of length 0; a junk one
    // still consumes its seed.
    while (consumed_ < packed_size_) {  // only empty records may follow
        if (auto ok = next_record(); !ok) return ok;
        if (record_left_ != 0) return fail("RVZ packed data is larger than its group");
    }
    return {};
}

}  // namespace palmshore::disc::wia
