// NfsReader against images written by the disc image builder: the same disc as a Wii ISO, the
// whole ISO view checked against dolphin-tool's own NFS reading, several parts, and damaged or
// incomplete title folders.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "disc/nfs_reader.h"
#include "disc_image_builder/filesystem_image.h"
#include "disc_image_builder/nfs_image.h"
#include "disc_image_builder/wii_image.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "util/hex.h"

namespace palmshore::disc {
namespace {

namespace ib = palmshore::image_builder;
using palmshore::testing::TempDir;

const std::filesystem::path dolphin_tool = "/usr/games/dolphin-tool";

// Reads up to `size` bytes from `offset`. The vector is cut to the count actually read, so a read
// that runs past the end of the file returns fewer bytes instead of zero padding, and an equality
// check against it then fails on the length.
std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path, std::uint64_t offset, std::size_t size) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::vector<std::uint8_t> bytes(size);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Overwrites bytes in place without truncating the file; opening with in|out needs the file to
// exist already. The ASSERT only returns from this helper, so a damage step goes on after a failed
// write, with the failure already recorded against the test.
void patch_file(const std::filesystem::path& path, std::uint64_t offset, std::vector<std::uint8_t> bytes) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good());
}

// Big-endian encoding, the byte order the NFS header fields are patched in below; for example 9000
// = 0x2328 becomes {0x00, 0x00, 0x23, 0x28}.
std::vector<std::uint8_t> be32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// SHA-1 of the reader's whole ISO view, read in odd-sized pieces.
std::string view_sha1(DiscReader& reader) {
    // The custom deleter frees the digest context on every return, including the early one for a
    // failed read.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr);
    // An odd piece size, so the reads straddle cluster and part boundaries instead of lining up
    // with them; the last piece is cut to whatever remains of the disc.
    std::vector<std::uint8_t> buffer(0x123457);
    for (std::uint64_t at = 0; at < reader.disc_size();) {
        const auto piece = std::span(buffer).first(std::min<std::uint64_t>(buffer.size(), reader.disc_size() - at));
        auto ok = reader.read(at, piece);
        // Returning text that can never equal a hex digest makes the caller's EXPECT_EQ fail while
        // showing the reader's error.
        if (!ok) return "read failed: " + ok.error();
        EVP_DigestUpdate(context.get(), piece.data(), piece.size());
        at += piece.size();
    }
    std::uint8_t digest[20];
    EVP_DigestFinal_ex(context.get(), digest, nullptr);
    // SHA-1 gives 20 bytes, so the result is 40 hex characters, the same length dolphin_sha1 cuts
    // from the tool's output.
    return to_hex(digest);
}

std::string dolphin_sha1(const std::filesystem::path& image) {
    // The timeout is generous because the tool hashes the whole image, which in the split-image
    // test is larger than one 250 MiB part.
    auto run = palmshore::testing::run_program(dolphin_tool, {"verify", "-i", image.string(), "-a", "sha1"},
                                               {.timeout = std::chrono::seconds(300)});
    // With -a sha1 the tool prints the digest alone.
    const auto at = run.out.find_first_of("0123456789abcdef");
    // Takes the first lowercase hex character as the start of the digest and needs 40 characters
    // from there. Otherwise it returns a message with both output streams, so the comparison fails
    // showing what the tool printed.
    if (at == std::string::npos || run.out.size() < at + 40) return "no SHA-1 in dolphin-tool output: " + run.out + run.err;
    return run.out.substr(at, 40);
}

// The same plan written both as a plain Wii ISO and as an NFS title folder, with the builder's
// layout info for each.
struct Built {
    ib::ImagePlan spec;
    std::filesystem::path iso;
    std::filesystem::path title;
    ib::NfsInfo nfs;
    ib::WiiImageInfo wii;
};

Built build(const TempDir& temp, ib::ImagePlan spec) {
    // The plan is moved in first, and both writers then use built.spec, so the ISO and the NFS
    // title always come from one plan. EXPECT rather than ASSERT is used because an ASSERT cannot
    // appear in a function that returns a value.
    Built built{std::move(spec), temp / "disc.iso", temp / "title", {}, {}};
    auto wii = ib::write_wii_image(built.spec, built.iso);
    EXPECT_TRUE(wii) << wii.error();
    built.wii = *wii;
    auto nfs = ib::write_nfs(built.spec, built.title, ib::default_nfs_key(built.spec));
    EXPECT_TRUE(nfs) << nfs.error();
    built.nfs = *nfs;
    return built;
}

// The reader is always opened through the first part; the other parts and the key are found from
// this path.
std::filesystem::path first_part(const Built& built) { return built.title / "content" / "hif_000000.nfs"; }

TEST(NfsReader, ServesTheSameDiscAsTheIsoAndMatchesDolphin) {
    TempDir temp;
    ib::ImagePlan spec;
    spec.padding = ib::Padding::Junk;
    spec.files = ib::generated_tree(40, 0, 300000, 7);
    const Built built = build(temp, spec);
    ASSERT_EQ(built.nfs.parts.size(), 1u);
    // Two or more ranges show that the unstored zero area breaks the stored blocks into separate
    // runs.
    ASSERT_GE(built.nfs.ranges.size(), 2u) << "the zero blocks after the disc header are not stored";

    std::vector<std::uint8_t> head(0x200);
    {
        std::ifstream in(first_part(built), std::ios::binary);
        // 0x200 bytes is the whole NFS header: the truncated-header case below reports 512 needed.
        in.read(reinterpret_cast<char*>(head.data()), 0x200);
    }
    EXPECT_TRUE(NfsReader::probe(head));
    auto opened = NfsReader::open(first_part(built));
    ASSERT_TRUE(opened) << opened.error();
    DiscReader& reader = **opened;
    EXPECT_EQ(reader.format(), "NFS");
    EXPECT_TRUE(reader.stores_decrypted_partitions());
    EXPECT_EQ(reader.disc_size(), built.wii.image_size);

    // Disc header: as on the ISO, except the flag that says the partitions are not encrypted.
    std::vector<std::uint8_t> header(0x440);
    ASSERT_TRUE(reader.read(0, header));
    auto iso_header = read_file_bytes(built.iso, 0, 0x440);
    // The NFS view sets byte 0x61 to 1. Copying the ISO's byte over it lets the rest of the
    // 0x440-byte header be compared whole.
    EXPECT_EQ(header[0x61], 1);
    header[0x61] = iso_header[0x61];
    EXPECT_EQ(header, iso_header);

    // Partition user data: exactly what the builder put in the partition, across clusters.
    auto content = ib::FilesystemImage::build(spec, ib::Console::Wii);
    ASSERT_TRUE(content);
    // Each 0x8000-byte cluster carries 0x7C00 bytes of user data; for example a data_size of
    // 0x80000 (16 clusters) gives 16 × 0x7C00 = 0x7C000 user bytes.
    const std::uint64_t user_size = built.wii.data_size / 0x8000 * 0x7C00;
    // 0x9001 is not a multiple of 0x7C00, so successive reads start at shifting offsets inside
    // clusters and cross cluster ends.
    std::vector<std::uint8_t> got(0x9001), expected(0x9001);
    for (std::uint64_t at = 0; at < user_size; at += got.size()) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(got.size(), user_size - at));
        ASSERT_TRUE(reader.read_partition_data(built.wii.partition_offset, at, std::span(got).first(n)));
        ASSERT_TRUE(content->read(at, std::span(expected).first(n)));
        ASSERT_TRUE(std::equal(got.begin(), got.begin() + n, expected.begin())) << "at " << at;
    }
    // A read that begins 4 bytes before the end but asks for 8 must fail as a whole, not return
    // the 4 bytes that exist.
    auto past = reader.read_partition_data(built.wii.partition_offset, user_size - 4, std::span(got).first(8));
    ASSERT_FALSE(past);
    EXPECT_NE(past.error().find("past the end of the partition data"), std::string::npos) << past.error();

    // The whole ISO view, as dolphin-tool reads the same NFS.
    EXPECT_EQ(view_sha1(reader), dolphin_sha1(first_part(built)));

    // A clone reads the same, independently.
    auto copy = reader.clone();
    ASSERT_TRUE(copy);
    std::vector<std::uint8_t> again(0x440);
    ASSERT_TRUE((*copy)->read(0, again));
    // The clone gets the same byte 0x61 treatment as the original reader's header.
    again[0x61] = iso_header[0x61];
    EXPECT_EQ(again, iso_header);
}

TEST(NfsReader, FindsTheKeyBesideThePartsOrWhereTheCallerSays) {
    TempDir temp;
    const Built built = build(temp, {});
    // The builder leaves the key in the title's code folder; moving it shows that the content
    // folder beside the parts is searched too.
    const auto key = built.title / "code" / "htk.bin";
    std::filesystem::rename(key, built.title / "content" / "htk.bin");
    auto beside = NfsReader::open(first_part(built));
    ASSERT_TRUE(beside) << beside.error();
    std::filesystem::rename(built.title / "content" / "htk.bin", temp / "my.key");
    // The second argument names the key file directly when it sits in neither place.
    auto named = NfsReader::open(first_part(built), temp / "my.key");
    ASSERT_TRUE(named) << named.error();
}

TEST(NfsReader, ReadsAnImageSplitIntoSeveralParts) {
    TempDir temp;
    ib::ImagePlan spec;
    // 270 MiB of file data is more than one 250 MiB part, so the image must be split.
    spec.files = {{"big/first.bin", 150u << 20, 11, {}}, {"big/second.bin", 120u << 20, 12, {}},
                  {"small.txt", 1234, 13, {}}};
    const Built built = build(temp, spec);
    ASSERT_EQ(built.nfs.parts.size(), 2u);
    // Every part but the last is full size, as the short-middle-part case below requires.
    EXPECT_EQ(std::filesystem::file_size(built.nfs.parts[0]), ib::nfs_part_size);

    auto opened = NfsReader::open(first_part(built));
    ASSERT_TRUE(opened) << opened.error();
    auto& reader = static_cast<NfsReader&>(**opened);
    EXPECT_EQ(reader.part_paths(), built.nfs.parts);
    EXPECT_EQ(view_sha1(reader), dolphin_sha1(first_part(built)));

    // The files' bytes around the split between the parts.
    auto content = ib::FilesystemImage::build(spec, ib::Console::Wii);
    ASSERT_TRUE(content);
    for (std::size_t i = 0; i < spec.files.size(); ++i) {
        SCOPED_TRACE(spec.files[i].path);
        const std::uint64_t start = content->file_offsets()[i];
        // The first, middle and last 100 bytes of each file; for the large files some of these
        // fall around the split between parts.
        for (std::uint64_t at : {std::uint64_t{0}, spec.files[i].size / 2, spec.files[i].size - 100}) {
            std::vector<std::uint8_t> got(100), expected(100);
            ASSERT_TRUE(reader.read_partition_data(built.wii.partition_offset, start + at, got));
            ASSERT_TRUE(content->read(start + at, expected));
            EXPECT_EQ(got, expected) << "at " << at;
        }
    }
}

TEST(NfsReader, RefusesDamagedOrIncompleteTitlesWithClearMessages) {
    struct Case {
        const char* name;
        std::function<void(const Built&)> damage;
        const char* message;
    };
    // Header layout as the patches use it: 0x10 holds the range count, then 8-byte start/length
    // pairs from 0x14, and the end marker sits at 0x1FC. (0x1FC − 0x14) / 8 = 488 / 8 = 61 is
    // where the "at most 61" comes from.
    const std::vector<Case> cases = {
        {"missing key", [](const Built& b) { std::filesystem::remove(b.nfs.key_file); },
         "NFS key file htk.bin not found"},
        {"short key", [](const Built& b) { std::filesystem::resize_file(b.nfs.key_file, 7); },
         "is shorter than 16 bytes"},
        {"wrong key", [](const Built& b) { patch_file(b.nfs.key_file, 0, {0x42}); }, "does not decrypt this NFS image"},
        {"wrong magic", [](const Built& b) { patch_file(first_part(b), 0, {'E', 'G', 'G', 'Z'}); }, "no EGGS magic"},
        {"no end marker", [](const Built& b) { patch_file(first_part(b), 0x1FC, {0, 0, 0, 0}); }, "SGGE missing"},
        {"absurd range count", [](const Built& b) { patch_file(first_part(b), 0x10, be32(0xFFFFFFFF)); },
         "lists 4294967295 block ranges, at most 61 fit"},
        {"truncated header", [](const Built& b) { std::filesystem::resize_file(first_part(b), 0x100); },
         "NFS header truncated (256 bytes, 512 needed)"},
        {"truncated blocks", [](const Built& b) { std::filesystem::resize_file(first_part(b), 0x8200); },
         "NFS image truncated"},
        {"missing part", [](const Built& b) { patch_file(first_part(b), 0x18, be32(9000)); },
         "hif_000001.nfs is missing"},
        {"huge ranges", [](const Built& b) {
             // Fills all 61 slots with starts spaced 0x10000000 apart and maximal lengths, so the
             // listed blocks far exceed any part. Only the message prefix is checked.
             for (std::uint32_t i = 0; i < 61; ++i) {
                 patch_file(first_part(b), 0x14 + i * 8, be32(i * 0x10000000u));
                 patch_file(first_part(b), 0x18 + i * 8, be32(0xFFFFFFFF));
             }
             // The count is written last so that it stays within the 61 slots just filled.
             patch_file(first_part(b), 0x10, be32(61));
         },
         "NFS part"},
        {"short middle part", [](const Built& b) {
             // Growing the first range's length makes the listed blocks need a second part, which
             // is then given only a few bytes.
             patch_file(first_part(b), 0x18, be32(9000));
             std::ofstream(b.title / "content" / "hif_000001.nfs") << "too short";
         },
         "every part but the last must be 262144000 bytes"},
    };
    // Each case builds a fresh title in its own TempDir, so damage from one row never reaches the
    // next.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TempDir temp;
        const Built built = build(temp, {});
        row.damage(built);
        auto opened = NfsReader::open(first_part(built));
        ASSERT_FALSE(opened);
        EXPECT_NE(opened.error().find(row.message), std::string::npos) << opened.error();
    }
}

TEST(NfsReader, ReadsPastTheEndAreErrorsAndUnlistedBlocksAreZero) {
    TempDir temp;
    const Built built = build(temp, {});
    auto opened = NfsReader::open(first_part(built));
    ASSERT_TRUE(opened) << opened.error();
    DiscReader& reader = **opened;
    std::vector<std::uint8_t> bytes(16, 0xAA);
    // Eight bytes before the end plus a 16-byte buffer straddles the end; the whole read must
    // fail.
    auto past = reader.read(reader.disc_size() - 8, bytes);
    ASSERT_FALSE(past);
    EXPECT_NE(past.error().find("past the end of the NFS image"), std::string::npos) << past.error();
    ASSERT_TRUE(reader.read(0x20000, bytes));  // between the disc header and the partition table
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(16, 0));
    // An offset beyond the disc cannot hold a partition header, so the read fails before any
    // partition data is looked for.
    auto no_partition = reader.read_partition_data(reader.disc_size() + 0x8000, 0, bytes);
    ASSERT_FALSE(no_partition);
    EXPECT_NE(no_partition.error().find("no partition header"), std::string::npos) << no_partition.error();
}

}  // namespace
}  // namespace palmshore::disc
