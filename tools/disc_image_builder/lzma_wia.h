// A WIA file as an attacker would shape it (formats/wia-rvz.md): LZMA2 with a declared
// dictionary far above what any writer uses, and one raw-data group as large as the disc, whose
// partition table points far into it. Everything else is valid (hashes, sizes, tables), so a
// reader that trusted the dictionary, or held a group whole, would give it gigabytes.
//
// The group is real LZMA2 data (zeros but for the disc header and the partition table), made
// here at about 300 MB/s of disc.
#pragma once

#include <cstdint>
#include <filesystem>

#include "util/result.h"

namespace palmshore::image_builder {

struct LzmaWiaPlan {
    std::uint8_t dictionary_property = 40;      // LZMA2 property byte: 40 declares 4 GiB
    std::uint64_t chunk_size = 0x60000000;      // 1.5 GiB, one group: the whole disc
    std::uint64_t partition_offset = 0x50000000;  // where the partition table says the game is
};

[[nodiscard]] Status write_lzma_wia(const LzmaWiaPlan& plan, const std::filesystem::path& out);

}  // namespace palmshore::image_builder
