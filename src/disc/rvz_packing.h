// RVZ packing: group data stored as literal runs and junk seeds (formats/wia-rvz.md section 8).
#pragma once

#include <cstdint>
#include <span>

#include "disc/wia_compression.h"
#include "disc/wii_junk.h"
#include "util/result.h"

namespace palmshore::disc::wia {

// Reads `packed_size` bytes of records from `in` and fills all of `out` with what they produce.
// `data_position` is the position of out[0]: the disc offset for raw data, the partition data
// offset for partition data; a junk record's stream is aligned to the 32 KiB period of its
// position. Fails when the records produce more or less than out.size() bytes or do not end
// exactly at `packed_size`.
[[nodiscard]] Status rvz_unpack(ByteSource& in, std::uint64_t packed_size, std::span<std::uint8_t> out,
                                std::uint64_t data_position, JunkGenerator& junk);

}  // namespace palmshore::disc::wia
