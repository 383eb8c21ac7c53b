// The pseudo-random filler that pressed discs carry in unused space (lagged Fibonacci, seeded
// from the game id, the disc number and the position). Images padded with it look like real
// dumps to converters that recognise junk and store it as seeds.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace palmshore::image_builder {

class JunkGenerator {
public:
    // `game_id`: at least the first 4 bytes are used.
    JunkGenerator(std::string_view game_id, std::uint8_t disc_number);

    // Fills `out` with the junk at `position` (GameCube: disc offset; Wii: offset in the
    // partition's user data).
    void fill(std::uint64_t position, std::span<std::uint8_t> out);

private:
    void seed_period(std::uint64_t period);
    void forward();

    std::array<std::uint8_t, 4> id_{};
    std::uint8_t disc_ = 0;
    std::array<std::uint32_t, 521> state_{};
    std::uint64_t period_ = ~std::uint64_t{0};  // 0x8000-byte period the state belongs to
    std::uint64_t buffer_start_ = 0;             // period-relative position of state_'s first byte
};

}  // namespace palmshore::image_builder
