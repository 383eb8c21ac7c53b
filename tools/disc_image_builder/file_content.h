// Deterministic pseudo-random file contents: byte `offset` of a file with seed `seed` is the same
// whenever and in whatever pieces it is asked for, so tests can check extracted files without
// keeping a copy.
#pragma once

#include <cstdint>
#include <span>

namespace palmshore::image_builder {

void generated_bytes(std::uint64_t seed, std::uint64_t offset, std::span<std::uint8_t> out);

}  // namespace palmshore::image_builder
