/*
 * Checks the disc junk generator in two ways. First, the output at two positions for one game id
 * must match fixed vectors. Second, seeding and then skipping n bytes must give the same bytes as
 * generating from the seed and dropping the first n, however the rest is cut into pieces.
 */
#include <gtest/gtest.h>

#include "disc/wii_junk.h"
#include "util/hex.h"

namespace palmshore::disc {
namespace {

TEST(WiiJunk, MatchesPublishedVectors) {
    const std::uint8_t id[4] = {'G', 'A', 'L', 'E'};
    struct Row {
        std::uint64_t position;
        const char* first16;
    } rows[] = {{0x600000, "e94767bd41504d5d6148b199a0120cba"}, {0x608000, "e2bbbd77dab222421c0c0bfcac06ead0"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.position);
        std::uint8_t out[16];
        generate_disc_junk(std::span<const std::uint8_t, 4>(id, 4), 0, row.position, out);
        EXPECT_EQ(to_hex(out), row.first16);
    }
}

TEST(WiiJunk, SkippingEqualsGeneratingAndDroppingInAnyPieces) {
    const std::uint8_t id[4] = {'R', 'T', 'S', 'T'};
    auto seed = disc_junk_seed(std::span<const std::uint8_t, 4>(id, 4), 1, 0x10000);
    std::vector<std::uint8_t> whole(0x8000);
    JunkGenerator generator;
    generator.seed(seed);
    generator.generate(whole);
    // The skips range from none to all but the last byte, with three neighbouring values in the
    // middle.
    for (std::size_t skip : {0u, 1u, 3u, 2083u, 2084u, 2085u, 5000u, 0x7FFFu}) {
        SCOPED_TRACE(skip);
        generator.seed(seed);
        generator.skip(skip);
        // Odd piece sizes cross word and buffer boundaries at every alignment.
        std::vector<std::uint8_t> pieces(whole.size() - skip);
        std::size_t at = 0, step = 1;
        while (at < pieces.size()) {
            std::size_t n = std::min(step, pieces.size() - at);
            generator.generate(std::span(pieces).subspan(at, n));
            at += n;
            // Steps run 1, 4, 13, 40, 121, 364, 1093, 3280, 1643 and so on: each is three times
            // the last mod 4099, plus one.
            step = step * 3 % 4099 + 1;
        }
        EXPECT_TRUE(std::equal(pieces.begin(), pieces.end(), whole.begin() + skip));
    }
}

}  // namespace
}  // namespace palmshore::disc
