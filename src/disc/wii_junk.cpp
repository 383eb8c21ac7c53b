/*
 * Rebuilds junk bytes. seed() expands 17 seed words into the 521-word state, and forward()
 * advances the whole state by one 2084-byte buffer. generate() and skip() move a byte position
 * through that buffer and call forward() when it runs out. generate_disc_junk() reseeds at each 32
 * KiB period from disc_junk_seed() and skips to the offset inside the period.
 */
#include "disc/wii_junk.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace palmshore::disc {

namespace {

// Junk is reseeded every 0x8000 bytes.
constexpr std::uint64_t junk_period = 0x8000;

// The output takes bits 24-31, 18-25, 8-15 and 0-7 of each word. Because that selection is linear
// over xor, it is applied once to the expanded state, and the words are then written big-endian.
constexpr std::uint32_t output_bits(std::uint32_t w) { return (w & 0xFF00FFFFu) | ((w >> 2) & 0x00FF0000u); }

}  // namespace

void JunkGenerator::seed(std::span<const std::uint32_t, seed_words> seed) {
    std::copy(seed.begin(), seed.end(), state_.begin());
    // Each word past the seed xors words 17 and 16 back, shifted, with the word just before it.
    for (std::size_t i = seed_words; i < words; ++i)
        state_[i] = (state_[i - 17] << 23) ^ (state_[i - 16] >> 9) ^ state_[i - 1];
    for (auto& w : state_) w = output_bits(w);
    // Four forward() steps run before byte 0, so the first buffer handed out is the state after
    // them.
    for (int i = 0; i < 4; ++i) forward();
    position_ = 0;
}

void JunkGenerator::seed_from_bytes(std::span<const std::uint8_t, seed_bytes> bytes) {
    std::array<std::uint32_t, seed_words> seed;
    for (std::size_t i = 0; i < seed_words; ++i) {
        std::uint32_t v;
        std::memcpy(&v, bytes.data() + i * 4, 4);
        seed[i] = std::byteswap(v);
    }
    this->seed(seed);
}

void JunkGenerator::forward() {
    // Both loops update in place in index order. The first 32 words xor with the old last 32, and
    // each later word xors with the already updated word 32 before it.
    for (std::size_t i = 0; i < 32; ++i) state_[i] ^= state_[i + words - 32];
    for (std::size_t i = 32; i < words; ++i) state_[i] ^= state_[i - 32];
}

void JunkGenerator::skip(std::size_t count) {
    position_ += count;
    // skip() only advances whole buffers. Skipping 5000 bytes from position 0 runs forward() twice
    // and leaves position 832.
    while (position_ >= buffer_bytes) {
        forward();
        position_ -= buffer_bytes;
    }
}

void JunkGenerator::generate(std::span<std::uint8_t> out) {
    std::uint8_t* dst = out.data();
    std::size_t left = out.size();
    while (left > 0) {
        // Refilling waits until a byte is actually asked for, so a generate() that ends exactly at
        // the buffer's end leaves position_ at buffer_bytes.
        if (position_ == buffer_bytes) {
            forward();
            position_ = 0;
        }
        if (position_ % 4 == 0 && left >= 4) {
            // Whole words straight from the state.
            std::size_t word = position_ / 4;
            // n stops at the buffer's end, and the next pass refills.
            std::size_t n = std::min(words - word, left / 4);
            for (std::size_t i = 0; i < n; ++i) {
                std::uint32_t v = std::byteswap(state_[word + i]);
                std::memcpy(dst + i * 4, &v, 4);
            }
            dst += n * 4;
            left -= n * 4;
            position_ += n * 4;
            continue;
        }
        // An unaligned byte is taken from its word in big-endian order: position 6 gives bits 8-15
        // of word 1.
        std::uint32_t w = state_[position_ / 4];
        *dst++ = static_cast<std::uint8_t>(w >> (24 - 8 * (position_ % 4)));
        --left;
        ++position_;
    }
}

std::array<std::uint32_t, JunkGenerator::seed_words> disc_junk_seed(std::span<const std::uint8_t, 4> id,
                                                                     std::uint8_t disc_number,
                                                                     std::uint64_t position) {
    // The id bytes and disc number form one word, and the period index is mixed in, so each 32 KiB
    // period gets its own seed.
    std::uint32_t x = (std::uint32_t{id[2]} << 24) | (std::uint32_t{id[1]} << 16) |
                      (((std::uint32_t{id[3]} + id[2]) & 0xFF) << 8) | ((std::uint32_t{id[0]} + id[1]) & 0xFF);
    x ^= disc_number;
    std::uint32_t n = (x * 0x0260BCD5u) ^ (static_cast<std::uint32_t>(position / junk_period) * 0x1EF29123u);
    std::array<std::uint32_t, JunkGenerator::seed_words> seed{};
    for (auto& word : seed) {
        std::uint32_t v = 0;
        // Each seed word collects the top bit of 32 steps of a linear congruential sequence, with
        // the first step's bit ending lowest.
        for (int bit = 0; bit < 32; ++bit) {
            n = n * 0x5D588B65u + 1;
            v = (v >> 1) | (n & 0x80000000u);
        }
        word = v;
    }
    seed[16] ^= (seed[0] >> 9) ^ (seed[16] << 23);
    return seed;
}

void generate_disc_junk(std::span<const std::uint8_t, 4> game_id, std::uint8_t disc_number, std::uint64_t position,
                        std::span<std::uint8_t> out) {
    JunkGenerator generator;
    std::size_t done = 0;
    while (done < out.size()) {
        std::uint64_t at = position + done;
        // For example, position 0x9000 and 0x10000 bytes: the first step seeds for period 1, skips
        // 0x1000 and writes 0x7000; the next starts at 0x10000 with in_period 0.
        std::size_t in_period = static_cast<std::size_t>(at % junk_period);
        std::size_t n = std::min<std::size_t>(out.size() - done, junk_period - in_period);
        generator.seed(disc_junk_seed(game_id, disc_number, at));
        generator.skip(in_period);
        generator.generate(out.subspan(done, n));
        done += n;
    }
}

}  // namespace palmshore::disc
