/*
 * Checks format_size's choice of unit and rounding, and that to_hex, sha256_hex and the
 * incremental Sha256 all produce lowercase hex.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "util/format_size.h"
#include "util/hex.h"
#include "util/sha256.h"

namespace palmshore {
namespace {

// Example: 1536 / 1024 = 1.5 gives "1.5 KB". The unit is chosen before rounding, so 1048575 bytes
// is 1023.999 KB and prints as "1024.0 KB". Nothing is larger than TB, so UINT64_MAX / 2^40 ≈
// 16777215.99 prints as 16777216.0.
TEST(FormatSize, WritesPowersOf1024WithOneDecimal) {
    struct Row {
        std::uint64_t bytes;
        const char* text;
    };
    const Row rows[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1024 * 1024 - 1, "1024.0 KB"},  // rounds up in print, but stays in KB: the value is below 1024
        {1024 * 1024, "1.0 MB"},
        {1'500'000'000, "1.4 GB"},
        {1ULL << 40, "1.0 TB"},
        {1ULL << 50, "1024.0 TB"},  // TB is the largest unit
        {UINT64_MAX, "16777216.0 TB"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(format_size(row.bytes), row.text);
    }
}

TEST(Digest, IsLowerCaseHex) {
    const std::vector<std::uint8_t> bytes{0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(to_hex(bytes), "000fa0ff");
    const std::string empty_digest = sha256_hex({});
    EXPECT_EQ(empty_digest, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // is_sha256_hex accepts only a full-length lowercase digest; the upper-case form and a copy
    // one character short are both refused.
    EXPECT_TRUE(is_sha256_hex(empty_digest));
    EXPECT_FALSE(is_sha256_hex("E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"));
    EXPECT_FALSE(is_sha256_hex(empty_digest.substr(1)));

    // update may be called any number of times before finish_hex; here the input is split into 1
    // byte and then 2 bytes.
    Sha256 pieces;  // hashing in pieces gives the same digest as at once
    std::string text = "abc";
    pieces.update(std::span<const char>(text.data(), 1));
    pieces.update(std::span<const char>(text.data() + 1, 2));
    EXPECT_EQ(pieces.finish_hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace palmshore
