// Writes a Wii disc the way Wii U "vWii" titles ship it: <title>/content/hif_000000.nfs (+
// hif_000001.nfs, ... every 0xFA00000 bytes) and the title key file <title>/code/htk.bin.
//
// The disc is first written in full as a Wii image whose partition clusters are left
// unencrypted (hash block + data), to a temporary file in the title folder; its non-zero
// 0x8000-byte blocks become the LBA ranges (at most 61; the smallest gaps are stored as zeros
// when there would be more), and each stored block is AES-128-CBC encrypted with the htk.bin
// key and IV = 8 zero bytes + the block's disc index (big-endian u64).
//
// `unstored_tail_blocks` leaves that many blocks at the end of the disc out of the ranges while
// the partition header still declares them, as converted retail titles do when they drop the
// last cluster: the stored blocks then end before the partition's data does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "crypto.h"
#include "image_plan.h"
#include "util/result.h"

namespace palmshore::image_builder {

inline constexpr std::uint64_t nfs_part_size = 0xFA00000;
inline constexpr std::size_t nfs_max_ranges = 61;

struct NfsInfo {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;  // (first block, block count)
    std::vector<std::filesystem::path> parts;                      // hif_000000.nfs, ...
    std::filesystem::path key_file;                                // .../code/htk.bin
};

// A key derived from the game id, so repeated builds are identical.
AesKey default_nfs_key(const ImagePlan& spec);

[[nodiscard]] Result<NfsInfo> write_nfs(const ImagePlan& spec, const std::filesystem::path& title_folder,
                                        const AesKey& key, std::uint64_t unstored_tail_blocks = 0);

}  // namespace palmshore::image_builder
