// Integers stored in disc images. GameCube and Wii structures are big-endian; GCZ and the CISO
// block size are little-endian. Callers check the bounds; these only assemble bytes.
#pragma once

#include <cstdint>

namespace palmshore::disc {

inline std::uint16_t load_be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

inline std::uint32_t load_be24(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

inline std::uint32_t load_be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

inline std::uint64_t load_be64(const std::uint8_t* p) {
    return std::uint64_t{load_be32(p)} << 32 | load_be32(p + 4);
}

inline std::uint32_t load_le32(const std::uint8_t* p) {
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

inline std::uint64_t load_le64(const std::uint8_t* p) {
    return std::uint64_t{load_le32(p + 4)} << 32 | load_le32(p);
}

// A Wii offset stored divided by 4 ("u32>>2").
inline std::uint64_t load_shifted(const std::uint8_t* p) { return std::uint64_t{load_be32(p)} << 2; }

}  // namespace palmshore::disc
