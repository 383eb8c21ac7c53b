// TgcReader against TGC files written by the disc image builder: the remapped disc must be the
// GameCube image of the same spec byte for byte, as dolphin-tool also reads it, and damaged
// headers must give one clear message.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "disc/tgc_reader.h"
#include "disc_image_builder/gamecube_image.h"
#include "disc_image_builder/tgc_image.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "util/hex.h"

namespace palmshore::disc {
namespace {

namespace ib = palmshore::image_builder;
using palmshore::testing::TempDir;

// Reads the whole file into memory through stream-buffer iterators in binary mode, so the tests
// can compare the vectors byte for byte.
std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Overwrites four bytes in place. Opening with both in and out keeps the rest of the file and its
// size, so only the chosen header field changes.
void patch_file(const std::filesystem::path& path, std::uint64_t offset, std::uint32_t value) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    // Most significant byte first: 0x12345678 lands as 12 34 56 78 at offset, offset+1, offset+2
    // and offset+3.
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                           static_cast<char>(value)};
    file.write(bytes, 4);
    ASSERT_TRUE(file.good());
}

// Big-endian read with no bounds check, so at + 3 must lie inside bytes.
std::uint32_t be32_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) | (std::uint32_t{bytes[at + 2]} << 8) |
           bytes[at + 3];
}

std::string sha1_hex(std::span<const std::uint8_t> bytes) {
    std::uint8_t digest[20];
    unsigned int length = 0;
    // One-shot SHA-1 over the whole span; length comes back as the digest size and bounds the hex
    // that follows.
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr);
    return to_hex(std::span<const std::uint8_t>(digest, length));
}

TEST(TgcReader, GivesBackTheGameCubeImageItWraps) {
    TempDir temp;
    ib::ImagePlan spec;
    spec.game_id = "GPSP4K";
    spec.padding = ib::Padding::Junk;
    spec.files = ib::generated_tree(25, 0, 70000, 3);
    ASSERT_TRUE(ib::write_gamecube_image(spec, temp / "game.iso"));
    auto tgc = ib::write_tgc(spec, temp / "game.tgc");
    ASSERT_TRUE(tgc) << tgc.error();
    const auto iso = file_bytes(temp / "game.iso");
    const auto raw = file_bytes(temp / "game.tgc");
    // The embedded copy of this word differs from the ISO's, so the byte-for-byte match below
    // shows that the reader rewrites it rather than passing the embedded header through.
    ASSERT_NE(be32_at(raw, ib::tgc_header_size + 0x420), be32_at(iso, 0x420)) << "the wrapped header must be stale";

    EXPECT_TRUE(TgcReader::probe(raw));
    // probe judges contents alone, and a bare GameCube image must not pass as a TGC.
    EXPECT_FALSE(TgcReader::probe(iso));
    auto opened = TgcReader::open(temp / "game.tgc");
    ASSERT_TRUE(opened) << opened.error();
    DiscReader& reader = **opened;
    EXPECT_EQ(reader.format(), "TGC");
    EXPECT_FALSE(reader.stores_decrypted_partitions());
    // The reader's disc has exactly the ISO's size, so the TGC header in front of it is not part
    // of the view.
    ASSERT_EQ(reader.disc_size(), iso.size());

    // Pieces of odd sizes, so that reads start and end inside the patched header fields and FST.
    std::vector<std::uint8_t> view(iso.size());
    // Piece sizes run 3, 22, 155, 1086, 7603, 4066 and so on: each is the last one times 7 mod
    // 0x3001, plus one, so every piece stays between 1 and 0x3001 bytes.
    for (std::uint64_t at = 0, piece = 3; at < view.size(); at += piece, piece = piece * 7 % 0x3001 + 1) {
        // The last piece shrinks to what is left, so no read asks for bytes past the disc end.
        piece = std::min<std::uint64_t>(piece, view.size() - at);
        ASSERT_TRUE(reader.read(at, std::span(view).subspan(at, piece))) << "at " << at;
    }
    EXPECT_TRUE(view == iso);

    // dolphin-tool reads the same disc out of the TGC.
    auto run = palmshore::testing::run_program("/usr/games/dolphin-tool",
                                               {"verify", "-i", (temp / "game.tgc").string(), "-a", "sha1"});
    // The SHA-1 of the reader's view must appear in the tool's verify output, tying both to the
    // same disc bytes.
    EXPECT_NE(run.out.find(sha1_hex(view)), std::string::npos) << run.out << run.err;

    // The clone reads on its own from offset 0; its first 0x440 bytes must equal the ISO's,
    // including the rewritten word.
    auto copy = reader.clone();
    ASSERT_TRUE(copy);
    std::vector<std::uint8_t> header(0x440);
    ASSERT_TRUE((*copy)->read(0, header));
    EXPECT_TRUE(std::equal(header.begin(), header.end(), iso.begin()));

    std::vector<std::uint8_t> tail(8);
    // The read starts four bytes before the end but asks for eight, so it must fail as a whole
    // instead of returning a short buffer.
    auto past = reader.read(reader.disc_size() - 4, tail);
    ASSERT_FALSE(past);
    EXPECT_NE(past.error().find("past the end of the TGC disc"), std::string::npos) << past.error();
}

TEST(TgcReader, RefusesDamagedHeadersWithClearMessages) {
    // Each row has a name for the trace, the edit made to a freshly written file, and text that
    // the open error must contain.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> damage;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"wrong magic", [](const auto& p) { patch_file(p, 0, 0x12345678); }, "no TGC magic"},
        {"header only", [](const auto& p) { std::filesystem::resize_file(p, 0x20); }, "TGC header truncated"},
        {"header size past the file", [](const auto& p) { patch_file(p, 0x08, 0xFFFFFFF0); },
         "TGC header size 0xfffffff0 does not fit the file"},
        {"header size too small", [](const auto& p) { patch_file(p, 0x08, 4); }, "TGC header size 0x4 does not fit"},
        {"FST past the end", [](const auto& p) { patch_file(p, 0x10, 0xFFFFFF00); }, "lies outside the file"},
        {"absurd FST size", [](const auto& p) { patch_file(p, 0x14, 0xFFFFFFFF); }, "larger than any disc's"},
        {"DOL outside", [](const auto& p) { patch_file(p, 0x1C, 0x10); }, "TGC DOL offset 0x10 lies outside"},
        {"not a GameCube disc", [](const auto& p) { patch_file(p, ib::tgc_header_size + 0x1C, 0); },
         "does not hold a GameCube disc"},
        {"disc cut off", [](const auto& p) { std::filesystem::resize_file(p, ib::tgc_header_size + 0x100); },
         "TGC holds no GameCube disc header"},
    };
    // A new directory and a freshly written default TGC for each row keep every damage on its own.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TempDir temp;
        ASSERT_TRUE(ib::write_tgc({}, temp / "demo.tgc"));
        row.damage(temp / "demo.tgc");
        auto opened = TgcReader::open(temp / "demo.tgc");
        ASSERT_FALSE(opened);
        // Only a substring is required, so a message may carry more context around the quoted
        // text.
        EXPECT_NE(opened.error().find(row.message), std::string::npos) << opened.error();
    }
}

}  // namespace
}  // namespace palmshore::disc
