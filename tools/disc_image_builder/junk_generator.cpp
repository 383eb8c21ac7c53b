/*
 * Produces disc filler bytes for any position without generating everything before it. A position
 * is split into 0x8000-byte periods. Each period reseeds a 521-word state from four id bytes, the
 * disc number and the period number, and forward() advances the state by one 2084-byte buffer. The
 * generator keeps the current period and buffer start between fill calls, so sequential reads only
 * step forward. A jump backwards, or into another period, costs a reseed.
 */
#include "junk_generator.h"

#include <algorithm>

namespace palmshore::image_builder {

namespace {
constexpr std::uint64_t period_size = 0x8000;
// The state holds 521 words of 4 bytes, so each state yields 2084 output bytes before the next
// forward().
constexpr std::uint64_t buffer_bytes = 521 * 4;
}  // namespace

JunkGenerator::JunkGenerator(std::string_view game_id, std::uint8_t disc_number) : disc_(disc_number) {
    // Id bytes past the fourth are ignored, and a shorter id leaves the missing bytes zero.
    for (std::size_t i = 0; i < 4 && i < game_id.size(); ++i) id_[i] = static_cast<std::uint8_t>(game_id[i]);
}

void JunkGenerator::forward() {
    // The first 32 words use words 489..520 before this round updates them. Every later word then
    // uses the word 32 places before it, which has already been updated.
    for (int i = 0; i < 32; ++i) state_[i] ^= state_[i + 489];
    for (int i = 32; i < 521; ++i) state_[i] ^= state_[i - 32];
}

void JunkGenerator::seed_period(std::uint64_t period) {
    std::uint32_t x = (std::uint32_t{id_[2]} << 24) | (std::uint32_t{id_[1]} << 16) |
                      (std::uint32_t{static_cast<std::uint8_t>(id_[3] + id_[2])} << 8) |
                      std::uint32_t{static_cast<std::uint8_t>(id_[0] + id_[1])};
    x ^= disc_;
    std::uint32_t n = (x * 0x0260BCD5u) ^ (static_cast<std::uint32_t>(period) * 0x1EF29123u);
    std::array<std::uint32_t, 17> seed{};
    for (auto& word : seed) {
        std::uint32_t v = 0;
        for (int bit = 0; bit < 32; ++bit) {
            n = n * 0x5D588B65u + 1;
            v = (v >> 1) | (n & 0x80000000u);
        }
        word = v;
    }
    seed[16] = seed[16] ^ (seed[0] >> 9) ^ (seed[16] << 23);
    std::copy(seed.begin(), seed.end(), state_.begin());
    for (int i = 17; i < 521; ++i)
        state_[i] = (state_[i - 17] << 23) ^ (state_[i - 16] >> 9) ^ state_[i - 1];
    // The output byte selection only picks bits, so it is applied once to every word here.
    for (auto& w : state_)
        w = ((w >> 24) & 0xFF) << 24 | ((w >> 18) & 0xFF) << 16 | ((w >> 8) & 0xFF) << 8 | (w & 0xFF);
    // Four forward() steps run before any output, so buffer_start_ 0 refers to the state after
    // those steps.
    for (int i = 0; i < 4; ++i) forward();
    period_ = period;
    buffer_start_ = 0;
}

void JunkGenerator::fill(std::uint64_t position, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const std::uint64_t at = position + done;
        const std::uint64_t period = at / period_size;
        const std::uint64_t in_period = at % period_size;
        // A position before the current buffer cannot be reached by stepping forward, so the
        // period is reseeded and stepped again from its start.
        if (period != period_ || in_period < buffer_start_) seed_period(period);
        while (in_period >= buffer_start_ + buffer_bytes) {
            forward();
            buffer_start_ += buffer_bytes;
        }
        const std::uint64_t in_buffer = in_period - buffer_start_;
        const std::uint64_t available =
            std::min({buffer_bytes - in_buffer, period_size - in_period, std::uint64_t{out.size() - done}});
        for (std::uint64_t i = 0; i < available; ++i) {
            const std::uint64_t byte = in_buffer + i;
            // Bytes come from each word most significant first, so buffer byte 0 is the top 8 bits
            // of state_[0].
            out[done + i] = static_cast<std::uint8_t>(state_[byte / 4] >> (24 - 8 * (byte % 4)));
        }
        done += available;
    }
}

}  // namespace palmshore::image_builder
