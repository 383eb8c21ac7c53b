// The junk data of pressed GameCube and Wii discs: a lagged Fibonacci generator (j = 32,
// k = 521, xor) whose output fills unused disc space (formats/wia-rvz.md section 10).
//
// RVZ stores runs of such data as 17 seed words instead of the bytes; JunkGenerator turns a seed
// back into the bytes. disc_junk_seed() derives the seed a pressed disc used at a position, for
// writing test images that carry real junk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace palmshore::disc {

class JunkGenerator {
public:
    static constexpr std::size_t seed_words = 17;
    static constexpr std::size_t seed_bytes = seed_words * 4;

    // Starts the stream for a seed; the next byte produced is byte 0 of the stream.
    void seed(std::span<const std::uint32_t, seed_words> words);
    // The same from the big-endian words an RVZ junk record stores.
    void seed_from_bytes(std::span<const std::uint8_t, seed_bytes> bytes);

    // Discards the next `count` bytes of the stream.
    void skip(std::size_t count);
    // Writes the next out.size() bytes of the stream.
    void generate(std::span<std::uint8_t> out);

private:
    static constexpr std::size_t words = 521;
    static constexpr std::size_t buffer_bytes = words * 4;

    void forward();

    std::array<std::uint32_t, words> state_{};
    std::size_t position_ = 0;  // byte position inside the current 2084-byte buffer
};

// The seed that a pressed disc with this game id (bytes 0-3) and disc number uses for the 32 KiB
// period containing `position` (a disc offset for GameCube, a partition data offset for Wii).
std::array<std::uint32_t, JunkGenerator::seed_words> disc_junk_seed(std::span<const std::uint8_t, 4> game_id,
                                                                     std::uint8_t disc_number,
                                                                     std::uint64_t position);

// The disc's junk bytes for [position, position + out.size()), reseeded at every 32 KiB period.
void generate_disc_junk(std::span<const std::uint8_t, 4> game_id, std::uint8_t disc_number, std::uint64_t position,
                        std::span<std::uint8_t> out);

}  // namespace palmshore::disc
