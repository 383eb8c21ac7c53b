// RVZ packing: group data stored as literal runs and junk seeds (formats/wia-rvz.md section 8).
#pragma once

#include <cstdint>
#include <span>

#include "disc/wia_compression.h"
#include "disc/wii_junk.h"
#include "util/result.h"

namespace palmshore::disc::wia {

// Turns packed records back into a group's data, piece by piece, so that a group need not be
// held whole. Errors name what is wrong with the records.
class RvzUnpacker final : public ByteSource {
public:
    // The records are the next `packed_size` bytes of `in` and produce `out_size` bytes, the
    // first of which lies at `data_position`: the disc offset for raw data, the partition data
    // offset for partition data (a junk record's stream is aligned to the 32 KiB period of its
    // position). `in` and `junk` must outlive the unpacking.
    void begin(ByteSource& in, std::uint64_t packed_size, std::uint64_t out_size, std::uint64_t data_position,
               JunkGenerator& junk);
    // The next out.size() bytes; fails when the records produce fewer than `out_size` bytes.
    [[nodiscard]] Status read(std::span<std::uint8_t> out) override;
    // Once all `out_size` bytes are out: the records must end exactly at `packed_size`.
    [[nodiscard]] Status finish();

private:
    [[nodiscard]] Status next_record();

    ByteSource* in_ = nullptr;
    JunkGenerator* junk_ = nullptr;
    std::uint64_t packed_size_ = 0;
    std::uint64_t consumed_ = 0;
    std::uint64_t out_size_ = 0;
    std::uint64_t produced_ = 0;
    std::uint64_t position_ = 0;
    bool junk_record_ = false;
    std::uint64_t record_left_ = 0;
};

}  // namespace palmshore::disc::wia
