// The disc header at offset 0 of every GameCube and Wii disc (formats/wii-disc.md section 1).
// Only the fields the launcher reads: ids, version, the two magic words, title and the two Wii
// flags that say how partitions are stored.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "disc/disc_reader.h"

namespace palmshore::disc {

inline constexpr std::uint32_t wii_magic = 0x5D1C9EA3;       // at 0x18
inline constexpr std::uint32_t gamecube_magic = 0xC2339F3D;  // at 0x1C
inline constexpr std::size_t disc_header_size = 0x440;

struct DiscHeader {
    std::array<std::uint8_t, 6> game_id{};
    std::uint8_t disc_version = 0;
    std::uint32_t wii_magic_word = 0;
    std::uint32_t gamecube_magic_word = 0;
    std::array<std::uint8_t, 64> title{};
    bool no_hashes = false;      // 0x60: partition data is a flat stream without hash blocks
    bool no_encryption = false;  // 0x61: partition clusters are stored in the clear

    bool is_wii() const { return wii_magic_word == wii_magic; }
};

// `bytes` holds at least the first 0x62 bytes of the disc.
DiscHeader parse_disc_header(std::span<const std::uint8_t> bytes);

// True when the 0x20 bytes at the start of a plain image carry either magic word.
bool has_disc_magic(std::span<const std::uint8_t> head);

[[nodiscard]] Result<DiscHeader> read_disc_header(DiscReader& reader);

}  // namespace palmshore::disc
