// The system's cryptography behind platform/crypto.h, against published test vectors (FIPS 180
// examples, NIST SP 800-38A F.2.2). The same test runs on Windows, where CNG does the work.
#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "util/hex.h"

namespace palmshore::platform {
namespace {

// Each two hex digits become one byte, read with stoi in base 16; a trailing odd digit is dropped.
std::vector<std::uint8_t> from_hex(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

// The text's bytes are viewed without a copy, so the span is only valid while the text lives.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The digest buffer is sized for the kind. A false result from finish means no error, as with the
// other calls in this file that return an error code.
std::string finish_hex(Hasher& hasher, HashKind kind) {
    std::vector<std::uint8_t> digest(Hasher::size(kind));
    EXPECT_FALSE(hasher.finish(digest));
    return to_hex(digest);
}

// Each row is hashed once in a single update and again in uneven pieces, with the same hasher
// object.
TEST(Hasher, KnownDigestsWholeAndInPieces) {
    // This builds one million 'a' bytes, the input of the third SHA-256 row.
    const std::string million(1'000'000, 'a');
    struct Row {
        HashKind kind;
        std::string_view input;
        std::string_view digest;
    };
    const Row rows[] = {
        {HashKind::sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {HashKind::sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {HashKind::sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {HashKind::sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {HashKind::sha256, million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.digest));
        auto hasher = Hasher::create(row.kind);
        ASSERT_TRUE(hasher) << hasher.error().message();
        ASSERT_FALSE(hasher->update(bytes_of(row.input)));
        EXPECT_EQ(finish_hex(*hasher, row.kind), row.digest);

        // The same hasher starts over after finish; uneven pieces give the same digest.
        std::string_view rest = row.input;
        // Piece sizes grow 1, 10, 73, 514, 3601 and so on (each is seven times the last plus
        // three), so pieces cross block boundaries unevenly. The last piece is cut to what
        // remains. Empty input makes no update call at all.
        for (std::size_t piece = 1; !rest.empty(); piece = piece * 7 + 3) {
            const std::size_t take = std::min(piece, rest.size());
            ASSERT_FALSE(hasher->update(bytes_of(rest.substr(0, take))));
            rest.remove_prefix(take);
        }
        EXPECT_EQ(finish_hex(*hasher, row.kind), row.digest);
    }
}

// The key, IV and four-block (64-byte) ciphertext are bytes. The expected plaintext stays as hex
// so it can be compared with to_hex of the output.
class AesCbc : public ::testing::Test {
protected:
    const std::vector<std::uint8_t> key = from_hex("2b7e151628aed2a6abf7158809cf4f3c");
    const std::vector<std::uint8_t> iv = from_hex("000102030405060708090a0b0c0d0e0f");
    const std::vector<std::uint8_t> cipher = from_hex(
        "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
        "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
    const std::string plain =
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

    Aes128CbcDecryptor make() {
        // The fixed extent of 16 in the span type lets only a 16-byte key through.
        auto decryptor = Aes128CbcDecryptor::create(std::span<const std::uint8_t, 16>(key.data(), 16));
        EXPECT_TRUE(decryptor) << decryptor.error().message();
        return std::move(*decryptor);
    }
    // This wraps the 16 bytes starting at `at` as a fixed-size span; the caller must have 16
    // readable bytes there.
    static std::span<const std::uint8_t, 16> iv16(const std::uint8_t* at) {
        return std::span<const std::uint8_t, 16>(at, 16);
    }
};

TEST_F(AesCbc, DecryptsTheStandardVectorApartInPlaceAndInTwoCalls) {
    Aes128CbcDecryptor decryptor = make();
    std::vector<std::uint8_t> out(cipher.size());
    ASSERT_FALSE(decryptor.decrypt(iv16(iv.data()), cipher, out));
    EXPECT_EQ(to_hex(out), plain);

    // The key is reused with a new IV: nothing of the last call's chain carries over.
    std::vector<std::uint8_t> in_place = cipher;
    ASSERT_FALSE(decryptor.decrypt(iv16(iv.data()), in_place, in_place));
    EXPECT_EQ(to_hex(in_place), plain);

    // A cluster decrypted in two calls, the second chained on the first's last cipher block.
    std::vector<std::uint8_t> halves(cipher.size());
    // The first call decrypts blocks 0 and 1 with the real IV.
    ASSERT_FALSE(decryptor.decrypt(iv16(iv.data()), std::span(cipher).first(32), std::span(halves).first(32)));
    // The second call takes ciphertext block 1 (bytes 16 to 31) as its IV, because CBC chains each
    // block on the ciphertext before it. It then decrypts blocks 2 and 3.
    ASSERT_FALSE(
        decryptor.decrypt(iv16(cipher.data() + 16), std::span(cipher).subspan(32), std::span(halves).subspan(32)));
    EXPECT_EQ(to_hex(halves), plain);
}

TEST_F(AesCbc, RefusesPartialBlocksAndMismatchedSizes) {
    Aes128CbcDecryptor decryptor = make();
    std::vector<std::uint8_t> out(cipher.size());
    // 17 bytes is not a whole number of 16-byte blocks.
    EXPECT_EQ(decryptor.decrypt(iv16(iv.data()), std::span(cipher).first(17), std::span(out).first(17)),
              std::errc::invalid_argument);
    // 32 bytes of input against 16 bytes of output is a size mismatch, also refused.
    EXPECT_EQ(decryptor.decrypt(iv16(iv.data()), std::span(cipher).first(32), std::span(out).first(16)),
              std::errc::invalid_argument);
}

}  // namespace
}  // namespace palmshore::platform
