// Damaged and hostile images: each gives one clear message, never a crash, a hang or an
// allocation the file cannot justify.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <functional>

#include "disc/check_disc.h"
#include "disc/extract.h"
#include "disc/fst.h"
#include "disc_images.h"
#include "support/temp_dir.h"
#include "util/path_text.h"

namespace palmshore::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Offsets inside the image that flat_image builds: where the partition starts and where its data
// area begins. The cases below overwrite fields relative to these two.
constexpr std::size_t partition = 0x50000;
constexpr std::size_t partition_data = 0x70000;

// Most significant byte first. For example, 0x12345678 becomes the bytes 12 34 56 78 starting at
// the given offset.
void put_be32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}
// Least significant byte first, as the CISO and GCZ header fields are written.
void put_le32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
// 64-bit little-endian, used for the GCZ sizes and block pointers.
void put_le64(Bytes& bytes, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Reads the whole file; a file that cannot be opened gives an empty vector.
Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Builds an image in a throwaway folder and returns its bytes. By default it holds one 10-byte
// file, a.bin. A non-empty fst is handed to write_flat_image as the file table, which is how the
// FST cases plant a broken table.
Bytes flat_image(const std::vector<FlatEntry>& entries = {{0, "a.bin", 10}}, Bytes fst = {}) {
    TempDir temp;
    write_flat_image(temp / "flat.iso", entries, std::move(fst));
    return read_file(temp / "flat.iso");
}

// A GCZ of `image` in blocks of 0x8000, every block compressed.
Bytes gcz_of(const Bytes& image) {
    // Layout: a 0x20-byte header, then blocks 64-bit pointers, then blocks 32-bit Adler-32
    // checksums, then the compressed data. For the default flat image of 557056 bytes that gives
    // 17 blocks, so the table is 17 * 12 = 204 bytes and block 0 starts at 0x20 + 12 * 17, the
    // offset the cases below use.
    const std::uint32_t block_size = 0x8000;
    // Rounds up: 557056 / 0x8000 is exactly 17, while one byte more would need 18 blocks.
    std::uint32_t blocks = static_cast<std::uint32_t>((image.size() + block_size - 1) / block_size);
    Bytes data, table(12 * std::size_t{blocks});
    for (std::uint32_t i = 0; i < blocks; ++i) {
        // The block starts zeroed, so a short last block is padded with zeros and every block
        // compresses a full block_size.
        Bytes block(block_size);
        std::copy_n(image.begin() + i * block_size, std::min<std::size_t>(block_size, image.size() - i * block_size),
                    block.begin());
        uLongf length = compressBound(block_size);
        Bytes packed(length);
        compress2(packed.data(), &length, block.data(), block_size, 9);
        packed.resize(length);
        // A pointer is the block's offset within the data area, taken before the block is
        // appended, so block 0 is always at 0.
        put_le64(table, 8 * i, data.size());
        // The checksum covers the compressed bytes and is stored after all the pointers, at 8 *
        // blocks + 4 * i.
        put_le32(table, 8 * std::size_t{blocks} + 4 * i,
                 static_cast<std::uint32_t>(adler32(adler32(0, nullptr, 0), packed.data(), static_cast<uInt>(length))));
        data.insert(data.end(), packed.begin(), packed.end());
    }
    // The header carries the values read back below: the compressed data size at 8, the image size
    // at 0x10, the block size at 0x18 and the block count at 0x1C.
    Bytes file(0x20);
    put_le32(file, 0, 0xB10BC001);
    put_le32(file, 4, 1);
    put_le64(file, 8, data.size());
    put_le64(file, 0x10, image.size());
    put_le32(file, 0x18, block_size);
    put_le32(file, 0x1C, blocks);
    file.insert(file.end(), table.begin(), table.end());
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// Each case builds its bytes only when its turn comes, through the function.
struct Case {
    std::string name;
    std::function<Bytes()> bytes;
    std::string error;  // the whole message of check_disc
};

// Every case must fail with the same complete message from both check_disc and extract_game_data,
// so both go through the same reading steps.
TEST(BadInput, CheckGivesTheMessage) {
    const std::string unknown = "Cannot read the disc image: not a GameCube or Wii disc image (unknown format)";
    const std::string no_partition = "Cannot open the game partition: ";
    const std::string unreadable = "Cannot read the game partition: ";
    // Some messages can be derived from the written values. The FST size 0x3FFFFFFF is reported as
    // 4294967292, four times the field. The DOL total 4294967296 is 2^32, so it is not wrapped to
    // 32 bits. For CISO, 360448 = 0x8000 + 10 * 0x8000 for ten marked blocks. For WBFS, 100
    // sectors with shift 9 give 100 * 512 = 51200. The 557056-byte image needs 17 GCZ blocks, not
    // 3.
    const Case cases[] = {
        {"empty file", [] { return Bytes{}; }, unknown},
        {"random bytes", [] { Bytes b(100000); for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 131 + i / 7); return b; }, unknown},
        {"header cut short", [] { Bytes b = flat_image(); b.resize(0x100); return b; },
         "Cannot read the disc image: the image is too small to hold a disc header"},
        {"partition table past the end", [] { Bytes b = flat_image(); b.resize(0x40010); return b; },
         no_partition + "the partition table lies past the end of the disc"},
        {"absurd partition count", [] { Bytes b = flat_image(); put_be32(b, 0x40000, 0xFFFFFFFF); return b; },
         no_partition + "partition table group 0 claims 4294967295 partitions"},
        {"partition array past the end", [] { Bytes b = flat_image(); put_be32(b, 0x40004, 0xFFFFFFF0); return b; },
         no_partition + "partition table group 0 lies past the end of the disc"},
        {"no data partition", [] { Bytes b = flat_image(); put_be32(b, 0x40024, 1); return b; },
         no_partition + "the disc has no game (data) partition"},
        {"partition past the end", [] { Bytes b = flat_image(); put_be32(b, 0x40020, 0x3FFFFFFF); return b; },
         no_partition + "the partition's header lies past the end of the disc"},
        {"data area past the end", [] { Bytes b = flat_image(); put_be32(b, partition + 0x2BC, 0x40000000); return b; },
         no_partition + "the partition's data lies past the end of the disc"},
        {"plain image cut before its last cluster", [] { Bytes b = flat_image(); b.resize(b.size() - 0x8000); return b; },
         no_partition + "the partition's data lies past the end of the disc"},
        {"absurd TMD size", [] { Bytes b = flat_image(); put_be32(b, partition + 0x2A4, 0xFFFFFFFF); return b; },
         no_partition + "the partition's TMD size 4294967295 is too large"},
        {"unknown common key", [] { Bytes b = flat_image(); b[partition + 0x1F1] = 7; return b; },
         no_partition + "unknown common key index 7 in the partition ticket"},
        {"absurd FST size", [] { Bytes b = flat_image(); put_be32(b, partition_data + 0x428, 0x3FFFFFFF); return b; },
         unreadable + "fst.bin is too large (4294967292 bytes)"},
        {"FST past the partition", [] { Bytes b = flat_image(); put_be32(b, partition_data + 0x424, 0x100000); return b; },
         unreadable + "fst.bin lies past the end of the partition"},
        {"absurd DOL section", [] { Bytes b = flat_image(); put_be32(b, partition_data + 0x3000 + 0x90, 0xFFFFFF00); return b; },
         unreadable + "main.dol is too large (4294967296 bytes)"},
        {"FST without a root node", [] { return flat_image({}, Bytes(8)); },
         "The disc's file table is invalid: FST root node not found"},
        {"FST nodes fill the table", [] { Bytes fst(24); fst[0] = 1; put_be32(fst, 8, 2); return flat_image({}, fst); },
         "The disc's file table is invalid: FST string table out of bounds"},
        {"FST count absurd", [] { Bytes fst(24); fst[0] = 1; put_be32(fst, 8, 0xFFFFFFFF); return flat_image({}, fst); },
         "The disc's file table is invalid: FST string table out of bounds"},
        {"CISO block size zero", [] { Bytes b(0x8000 + 0x8000); put_be32(b, 0, 0x4349534F); b[8] = 1; return b; },
         "Cannot read the disc image: bad CISO block size 0x0"},
        {"CISO bad map", [] { Bytes b(0x10000); put_be32(b, 0, 0x4349534F); put_le32(b, 4, 0x8000); b[8] = 1; b[9] = 2; return b; },
         "Cannot read the disc image: bad CISO block map entry 2 at block 1"},
        {"CISO empty map", [] { Bytes b(0x8000); put_be32(b, 0, 0x4349534F); put_le32(b, 4, 0x8000); return b; },
         "Cannot read the disc image: the CISO block map holds no block"},
        {"CISO truncated", [] { Bytes b(0x8000); put_be32(b, 0, 0x4349534F); put_le32(b, 4, 0x8000); std::fill_n(b.begin() + 8, 10, 1); return b; },
         "Cannot read the disc image: the CISO file is truncated: its block map needs 360448 bytes, the file has 32768"},
        {"CISO header cut short", [] { Bytes b(0x100); put_be32(b, 0, 0x4349534F); return b; },
         "Cannot read the disc image: unexpected end of file at offset 0x0 reading the CISO header"},
        {"GCZ block count wrong", [] { Bytes b = gcz_of(flat_image()); put_le32(b, 0x1C, 3); return b; },
         "Cannot read the disc image: bad GCZ block count 3 for an image of 557056 bytes"},
        {"GCZ huge image", [] { Bytes b = gcz_of(flat_image()); put_le64(b, 0x10, ~0ull); return b; },
         "Cannot read the disc image: bad GCZ image size 18446744073709551615"},
        {"GCZ table past the end", [] { Bytes b = gcz_of(flat_image()); b.resize(0x40); return b; },
         "Cannot read the disc image: the GCZ block table runs past the end of the file"},
        {"GCZ data past the end", [] { Bytes b = gcz_of(flat_image()); b.resize(b.size() - 1); return b; },
         "Cannot read the disc image: the GCZ block data runs past the end of the file"},
        {"GCZ checksum", [] { Bytes b = gcz_of(flat_image()); b[0x20 + 12 * 17 + 10] ^= 0x55; return b; },
         "Cannot read the disc image: checksum mismatch in GCZ block 0"},
        {"GCZ bad zlib data", [] {
             Bytes b = gcz_of(flat_image());
             // Block 1's pointer, read from its low two bytes at 0x28, is block 0's compressed
             // length, since block 0 starts at offset 0.
             std::size_t start = 0x20 + 12 * 17, end = start + (b[0x28] | b[0x29] << 8);  // pointer of block 1
             b[start] = 0x78; b[start + 1] = 0x01;  // keep a zlib header, ruin the stream
             // Everything after the two header bytes up to the end of block 0 is overwritten with
             // 0xFF.
             for (std::size_t i = start + 2; i < end; ++i) b[i] = 0xFF;
             // The checksum is recomputed over the damaged block so the check passes and the
             // failure comes from decompression.
             put_le32(b, 0x20 + 8 * 17, static_cast<std::uint32_t>(adler32(adler32(0, nullptr, 0), &b[start], static_cast<uInt>(end - start))));
             return b; },
         "Cannot read the disc image: bad zlib data in GCZ block 0"},
        {"GCZ block pointer backwards", [] { Bytes b = gcz_of(flat_image()); put_le64(b, 0x20 + 8, 0x7FFFFFFFFFFFFFFF); return b; },
         "Cannot read the disc image: bad GCZ block pointer for block 0"},
        {"WBFS size mismatch", [] { Bytes b(0x400); put_be32(b, 0, 0x57424653); put_be32(b, 4, 100); b[8] = 9; b[9] = 21; return b; },
         "Cannot read the disc image: the WBFS header gives a size of 51200 bytes, but the file holds 1024"},
        {"WBFS bad geometry", [] { Bytes b(0x400); put_be32(b, 0, 0x57424653); put_be32(b, 4, 2); b[8] = 9; b[9] = 60; return b; },
         "Cannot read the disc image: bad WBFS geometry (sector shifts 9 and 60)"},
        {"WBFS no disc", [] { Bytes b(0x10000); put_be32(b, 0, 0x57424653); put_be32(b, 4, 0x80); b[8] = 9; b[9] = 15; return b; },
         "Cannot read the disc image: the WBFS file holds no disc"},
        {"WBFS block past the end", [] {
             // Unlike the no-disc case, byte 12 is set and the block shift is 21. The 0x80 sectors
             // of 512 bytes match the 0x10000-byte file, so the size check passes.
             Bytes b(0x10000); put_be32(b, 0, 0x57424653); put_be32(b, 4, 0x80); b[8] = 9; b[9] = 21; b[12] = 1;
             b[0x300] = 0x12; return b; },
         "Cannot read the disc image: the WBFS block table points past the end of the file (block 0)"},
    };
    // One folder serves every case: the image is overwritten each time, and the output folder is
    // removed so each extraction starts empty.
    TempDir temp;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        fs::path image = temp / "bad.img";
        write_file(image, row.bytes());
        auto report = disc::check_disc(image);
        ASSERT_FALSE(report) << "no error";
        EXPECT_EQ(report.error(), row.error);
        // Never set, so only the damaged image can stop the extraction.
        CancelFlag cancel{false};
        auto extracted = disc::extract_game_data(image, temp / "out", {}, cancel);
        ASSERT_FALSE(extracted);
        EXPECT_EQ(extracted.error(), row.error);
        fs::remove_all(temp / "out");
    }
}

// A GCZ that gcz_of builds without damage reads back, so each GCZ case above fails only because of
// its one change.
TEST(BadInput, OurOwnGczReadsBack) {
    TempDir temp;
    write_file(temp / "flat.gcz", gcz_of(flat_image()));
    auto report = disc::check_disc(temp / "flat.gcz");
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->format, "GCZ");
    EXPECT_EQ(report->file_count, 1u);
}

// The check counts nodes without reading names or file data, so it succeeds; extraction then fails
// on the one bad file node.
TEST(BadInput, ExtractionStopsAtBadNodes) {
    struct Row {
        std::string name;
        Bytes image;
        std::string error;
    };
    // Root entry at 0 with its node count at 8, the file entry at 12 with its size at 20, and the
    // name table at 24.
    Bytes unterminated(28);  // root + one file, then a name table "abcd" without its NUL
    unterminated[0] = 1;
    put_be32(unterminated, 8, 2);
    put_be32(unterminated, 12 + 8, 4);
    std::copy_n("abcd", 4, unterminated.begin() + 24);
    // Each copy damages one word of the file entry at 12: its data offset at 16, its length at 20,
    // or the word at 12 whose value 0x00FFFFFF the message reports as name offset 16777215.
    Bytes far_away = build_fst({{0, "far.bin", 16}});
    put_be32(far_away, 12 + 4, 0x3FFFFFFF);
    Bytes long_file = build_fst({{0, "long.bin", 16}});
    put_be32(long_file, 12 + 8, 0xFFFFFFF0);
    Bytes name_offset = build_fst({{0, "x", 4}});
    put_be32(name_offset, 12, 0x00FFFFFF);
    const Row rows[] = {
        {"name without terminator", flat_image({}, unterminated),
         "Bad file name in the disc's file table: FST: name at offset 0 not null-terminated"},
        {"name offset past the table", flat_image({}, name_offset),
         "Bad file name in the disc's file table: FST: name offset 16777215 past the end of the table"},
        {"file past the partition", flat_image({}, far_away),
         "Cannot read far.bin from the disc: file data lies past the end of the partition"},
        {"file longer than the partition", flat_image({}, long_file),
         "Cannot read long.bin from the disc: file data lies past the end of the partition"},
    };
    TempDir temp;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write_file(temp / "bad.iso", row.image);
        // The check counts the table without failing on names.
        auto report = disc::check_disc(temp / "bad.iso");
        ASSERT_TRUE(report) << report.error();
        EXPECT_EQ(report->file_count, 1u);
        CancelFlag cancel{false};
        auto extracted = disc::extract_game_data(temp / "bad.iso", temp / "out", {}, cancel);
        ASSERT_FALSE(extracted);
        EXPECT_EQ(extracted.error(), row.error);
        fs::remove_all(temp / "out");
    }
}

// An entry is 12 bytes. Eleven bytes hold no root, and twelve with a count of 1 leave no room for
// a name table. One more byte is an empty-enough name table, and then the root parses as a single
// node with no files.
TEST(BadInput, FstTableEdges) {
    Bytes eleven(11);
    EXPECT_EQ(disc::Fst::parse(eleven).error(), "FST root node not found");
    Bytes exact(12);
    exact[11] = 1;  // one node, and not a byte of name table
    EXPECT_EQ(disc::Fst::parse(exact).error(), "FST string table out of bounds");
    // exact[11] is the low byte of the big-endian count at offset 8.
    exact.push_back(0);
    auto fst = disc::Fst::parse(exact);
    ASSERT_TRUE(fst);
    EXPECT_EQ(fst->node_count(), 1u);
    EXPECT_EQ(fst->file_count(), 0u);
}

// Only the prefix is fixed; the reason after the path comes from the system.
TEST(BadInput, FolderGivenAsImage) {
    TempDir temp;
    auto report = disc::check_disc(temp.path());
    ASSERT_FALSE(report);
    EXPECT_TRUE(report.error().starts_with("Cannot read the disc image: Cannot open " + path_text(temp.path())))
        << report.error();
}

}  // namespace
}  // namespace palmshore::testing
