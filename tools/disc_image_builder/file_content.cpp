/*
 * Produces reproducible pseudo-random bytes. mix scrambles a 64-bit value, the seed is mixed once
 * into a key, and each 8-byte word of the stream is mix of the key combined with the word's index.
 */
#include "file_content.h"

#include <cstring>

namespace palmshore::image_builder {

namespace {

std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

}  // namespace

void generated_bytes(std::uint64_t seed, std::uint64_t offset, std::span<std::uint8_t> out) {
    // Byte i of each 8-byte word is bits 8i..8i+7 of mix(key ^ word index): the same bytes
    // whatever the piece boundaries.
    const std::uint64_t key = mix(seed);
    std::size_t done = 0;
    while (done < out.size()) {
        const std::uint64_t at = offset + done;
        std::uint64_t word = mix(key ^ (at / 8));
        const unsigned skip = static_cast<unsigned>(at % 8);
        if (skip == 0 && out.size() - done >= 8) {
            std::uint8_t bytes[8];
            for (unsigned i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
            std::memcpy(out.data() + done, bytes, 8);
            done += 8;
            continue;
        }
        // Unaligned start or short tail: the bytes before `at` are shifted away, so offset 13 uses
        // word 1 with skip 5 and emits that word's bytes 5 to 7.
        word >>= 8 * skip;
        for (unsigned i = skip; i < 8 && done < out.size(); ++i, ++done) {
            out[done] = static_cast<std::uint8_t>(word);
            word >>= 8;
        }
    }
}

}  // namespace palmshore::image_builder
