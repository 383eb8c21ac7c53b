#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace palmshore {

// Lower-case hexadecimal, two characters per byte, high nibble first: the form in which every
// SHA-256 digest is stored, printed and compared.
std::string to_hex(std::span<const std::uint8_t> bytes);

// True for exactly 64 lower-case hexadecimal characters.
bool is_sha256_hex(std::string_view text);

}  // namespace palmshore
