// Big-endian stores and loads: every disc structure the builder writes is big-endian.
#pragma once

#include <cstdint>

namespace palmshore::image_builder {

// The high byte goes first, so put_be16(at, 0x1234) stores 0x12 then 0x34.
inline void put_be16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}

inline void put_be32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

inline void put_be64(std::uint8_t* at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
}

inline std::uint32_t get_be32(const std::uint8_t* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | at[3];
}

// Rounds up to a multiple of alignment, which must be nonzero since it divides; align_up(0x3C60,
// 0x100) gives 0x3D00, and an already aligned value is unchanged.
inline std::uint64_t align_up(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

}  // namespace palmshore::image_builder
