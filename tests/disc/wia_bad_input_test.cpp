// Damaged WIA/RVZ files: every one gives one clear reason, at open or at the read that needs the
// damaged part, and never a crash, a hang or a huge allocation.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <fmt/core.h>

#include "disc/check_disc.h"
#include "disc/wia_compression.h"
#include "disc/wia_file.h"
#include "disc/wia_layout.h"
#include "disc/wia_reader.h"
#include "disc_image_builder/lzma_wia.h"
#include "support/temp_dir.h"
#include "wia_test_images.h"

namespace palmshore::disc {
namespace {

using testing::Bytes;

// Big-endian store: put32(b, at, 0x02000000) writes 02 00 00 00 at at..at+3. b is not resized, so
// at + 3 must already lie inside it.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
// High word first, giving the eight big-endian bytes that the 64-bit header fields use.
void put64(Bytes& b, std::size_t at, std::uint64_t v) {
    put32(b, at, static_cast<std::uint32_t>(v >> 32));
    put32(b, at + 4, static_cast<std::uint32_t>(v));
}
// Big-endian load, the inverse of put32; get64 joins two of these, high word first.
std::uint32_t get32(const Bytes& b, std::size_t at) {
    return (b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}
std::uint64_t get64(const Bytes& b, std::size_t at) { return (std::uint64_t{get32(b, at)} << 32) | get32(b, at + 4); }

// Makes both header hashes match again after an edit, so that the edit itself is what is tested.
void fix_hashes(Bytes& b) {
    // The header 2 hash covers h2_size bytes starting at 0x48, with h2_size read from 0x0C; the
    // hash is stored in header 1 at 0x10.
    std::size_t h2_size = get32(b, 0x0C);
    auto h2 = wia::sha1(std::span(b).subspan(0x48, h2_size));
    std::copy(h2.begin(), h2.end(), b.begin() + 0x10);
    // Header 1 is hashed over its first 0x34 bytes, which include the header 2 hash just written
    // at 0x10. This step must come second, or header 1 would hash the old value.
    auto h1 = wia::sha1(std::span(b).first(0x34));
    std::copy(h1.begin(), h1.end(), b.begin() + 0x34);
}

// Builds one GameCube image per suite and converts it twice to RVZ: once uncompressed with 32 KiB
// chunks, once with Zstandard and 128 KiB chunks. Tests copy these bytes before damaging them, so
// the two bases stay intact for every row.
class WiaBadInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new palmshore::testing::TempDir;
        auto image = testing::make_gamecube_image(dir_->path());
        auto convert = [&](const char* name, std::vector<std::string> options) {
            auto out = dir_->path() / name;
            std::vector<std::string> args = {"convert", "-i", image.iso.string(), "-o", out.string()};
            args.insert(args.end(), options.begin(), options.end());
            testing::run_tool(testing::dolphin_tool, args);
            return testing::read_file(out);
        };
        none_ = new Bytes(convert("none.rvz", {"-f", "rvz", "-c", "none", "-b", "32768"}));
        zstd_ = new Bytes(convert("zstd.rvz", {"-f", "rvz", "-c", "zstd", "-l", "5", "-b", "131072"}));
    }
    static void TearDownTestSuite() {
        delete none_;
        delete zstd_;
        delete dir_;
    }

    // Opens the bytes as a file and reads the whole disc; the first failure's text, if any.
    static std::optional<std::string> open_and_read(const Bytes& bytes) {
        // Each call overwrites the same file, since the reader opens by path and the rows run one
        // after another.
        auto path = dir_->path() / "damaged.rvz";
        testing::write_file(path, bytes);
        auto reader = WiaReader::open(path);
        // The "open: " and "read: " prefixes let each row state at which stage its damage must
        // surface.
        if (!reader) return "open: " + reader.error();
        Bytes buffer(1 << 20);
        // Reads the whole disc in 1 MiB steps, so damage that only shows when a group is decoded
        // is still reached.
        for (std::uint64_t at = 0; at < (*reader)->disc_size(); at += buffer.size()) {
            // The last step shrinks to the bytes left before disc_size.
            std::size_t n = std::min<std::uint64_t>(buffer.size(), (*reader)->disc_size() - at);
            auto done = (*reader)->read(at, std::span(buffer).first(n));
            if (!done) return "read: " + done.error();
        }
        return std::nullopt;
    }

    static palmshore::testing::TempDir* dir_;
    static Bytes* none_;
    static Bytes* zstd_;
};
palmshore::testing::TempDir* WiaBadInput::dir_ = nullptr;
Bytes* WiaBadInput::none_ = nullptr;
Bytes* WiaBadInput::zstd_ = nullptr;

TEST_F(WiaBadInput, EachDamageGivesItsReason) {
    // Both bases must read cleanly, so any failure below comes from the row's own damage.
    ASSERT_FALSE(open_and_read(*none_)) << "the undamaged file must read";
    ASSERT_FALSE(open_and_read(*zstd_)) << "the undamaged file must read";

    // Where the uncompressed file keeps its group table, and its first stored group.
    std::uint64_t group_table = get64(*none_, 0x110);
    std::size_t first_stored = 0;
    while (get32(*none_, group_table + first_stored * 12 + 4) == 0) ++first_stored;
    std::size_t stored_entry = group_table + first_stored * 12;

    // The first compressed group of the Zstandard file.
    auto zstd_path = dir_->path() / "zstd-layout.rvz";
    testing::write_file(zstd_path, *zstd_);
    auto zstd_file = wia::WiaFile::open(zstd_path);
    auto zstd_layout = wia::read_layout(*zstd_file);
    ASSERT_TRUE(zstd_layout) << zstd_layout.error();
    std::size_t compressed = 0;
    // Takes the first group that is both compressed and nonempty, so overwriting its bytes really
    // reaches the decoder.
    while (!(zstd_layout->groups[compressed].compressed && zstd_layout->groups[compressed].stored_size > 0))
        ++compressed;
    const wia::GroupEntry& zgroup = zstd_layout->groups[compressed];

    struct Row {
        const char* name;
        const Bytes* base;
        std::function<void(Bytes&)> damage;
        std::string expected;
    };
    // Taken from the uncompressed base. For a 1000-byte file, the truncation row would expect
    // "file size is 500 bytes but the header says 1000".
    const std::uint64_t size = none_->size();
    // Header edits end with fix_hashes, so the edited field, not a hash, is what gets refused. The
    // SHA-1 rows and the group-entry rows skip it and still expect their own messages.
    std::vector<Row> rows = {
        {"truncated file", none_, [](Bytes& b) { b.resize(b.size() / 2); },
         fmt::format("open: file size is {} bytes but the header says {}", size / 2, size)},
        {"shorter than a header", none_, [](Bytes& b) { b.resize(0x30); },
         "open: file is too short for a WIA/RVZ header"},
        {"not a WIA file", none_, [](Bytes& b) { b[0] = 'X'; }, "open: not a WIA or RVZ file"},
        {"wrong header 1 SHA-1", none_, [](Bytes& b) { b[0x2B] ^= 1; }, "open: header 1 SHA-1 mismatch"},
        {"wrong header 2 SHA-1", none_, [](Bytes& b) { b[0x60] ^= 1; }, "open: header 2 SHA-1 mismatch"},
        {"newer version", none_, [](Bytes& b) { put32(b, 0x08, 0x02000000), fix_hashes(b); },
         "open: unsupported RVZ version 01000000"},
        {"absurd disc size", none_, [](Bytes& b) { put64(b, 0x24, 1ull << 40), fix_hashes(b); },
         "open: bad disc size 1099511627776"},
        {"unknown method", none_, [](Bytes& b) { put32(b, 0x4C, 9), fix_hashes(b); },
         "open: unsupported compression method 9"},
        {"PURGE in RVZ", none_, [](Bytes& b) { put32(b, 0x4C, 1), fix_hashes(b); },
         "open: unsupported compression method 1"},
        {"LZMA dictionary above what writers use", none_,
         [](Bytes& b) {
             // Sets method 3 and writes a properties block at 0x11C; the row expects the
             // dictionary check to refuse it at open.
             put32(b, 0x4C, 3);
             const std::uint8_t properties[] = {5, 0x5D, 0x00, 0x00, 0x00, 0x08};  // 128 MiB
             std::copy(std::begin(properties), std::end(properties), b.begin() + 0x11C);
             // Rehashing comes after both edits, since each one changes hashed header bytes.
             fix_hashes(b);
         },
         "open: bad LZMA dictionary size: 134217728 bytes, more than the 64 MiB any writer uses"},
        {"odd chunk size", none_, [](Bytes& b) { put32(b, 0x54, 0x12345), fix_hashes(b); },
         "open: bad chunk size 74565"},
        // An RVZ group stored uncompressed could not record a 2 GiB size in its 31 bits.
        {"chunk too large for a group", none_, [](Bytes& b) { put32(b, 0x54, 0x80000000), fix_hashes(b); },
         "open: chunk size 2147483648 is too large"},
        {"absurd group count", none_, [](Bytes& b) { put32(b, 0x10C, 0x7FFFFFFF), fix_hashes(b); },
         "open: bad group count 2147483647"},
        {"group table past the end", none_, [](Bytes& b) { put64(b, 0x110, b.size() - 8), fix_hashes(b); },
         "open: group table lies past the end of the file"},
        {"absurd raw data count", none_, [](Bytes& b) { put32(b, 0xFC, 0x7FFFFFFF), fix_hashes(b); },
         "open: bad raw data entry count 2147483647"},
        {"raw data table past the end", none_, [](Bytes& b) { put64(b, 0x100, b.size() + 100), fix_hashes(b); },
         "open: raw data table lies past the end of the file"},
        {"absurd partition count", none_, [](Bytes& b) { put32(b, 0xD8, 0x10000000), fix_hashes(b); },
         "open: partition table lies past the end of the file"},
        {"group pointing past the end", none_, [&](Bytes& b) { put32(b, stored_entry, 0x7FFFFFFF); },
         fmt::format("open: group {} lies past the end of the file", first_stored)},
        {"group shorter than its data", none_, [&](Bytes& b) { put32(b, stored_entry + 4, 4); },
         fmt::format("read: group {}: stored data ends early", first_stored)},
        {"packed size beyond its stored data", none_,
         [&](Bytes& b) { put32(b, stored_entry + 4, 8), put32(b, stored_entry + 8, 64); },
         fmt::format("read: group {}: stored data ends early", first_stored)},
        {"bad Zstandard data", zstd_,
         [&](Bytes& b) { std::fill_n(b.begin() + zgroup.offset, zgroup.stored_size, 0xFF); },
         fmt::format("read: group {}: bad Zstandard data (Unknown frame descriptor)", compressed)},
        {"Zstandard data cut short", zstd_,
         [&](Bytes& b) { std::fill_n(b.begin() + zgroup.offset + zgroup.stored_size / 2, zgroup.stored_size / 2, 0); },
         ""},  // any reason will do: zstd may call it corrupt or short
    };
    // Every row starts from its own copy of its base, so no damage carries into the next row.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes damaged = *row.base;
        row.damage(damaged);
        auto reason = open_and_read(damaged);
        // Every damage must give some reason; a full read without error fails here.
        ASSERT_TRUE(reason.has_value()) << "damage went unnoticed";
        // Rows with an empty expectation only need the word "group" in the reason.
        if (!row.expected.empty()) EXPECT_EQ(*reason, row.expected);
        else EXPECT_NE(reason->find("group"), std::string::npos) << *reason;
    }
}

// The file that once took 1.34 GB to check: LZMA2 declaring 4 GiB, one group as large as the
// disc. It is refused at once; 64 MiB, the most writers use, is still read (and its partition,
// all zeros here, is what fails). bench/wia_bench measures the memory of both.
TEST(WiaDictionary, DictionaryAboveWhatWritersUseIsRefused) {
    // One directory holds all three files, each named after its property byte.
    palmshore::testing::TempDir dir;
    struct Row {
        std::uint8_t property;
        std::string expected;
    };
    // Each row gives the dictionary property to write and the prefix check_disc's error must start
    // with. Properties 40 and 29 are reported as 4294967295 and 100663296 bytes and refused; 28
    // passes that check, and the run fails later, at the game partition.
    const Row rows[] = {
        {40, "Cannot read the disc image: bad LZMA2 dictionary size: 4294967295 bytes, more than the 64 MiB any "
             "writer uses"},
        {29, "Cannot read the disc image: bad LZMA2 dictionary size: 100663296 bytes, more than the 64 MiB any "
             "writer uses"},
        {28, "Cannot read the game partition: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.property);
        const auto path = dir.path() / fmt::format("dictionary-{}.wia", row.property);
        ASSERT_TRUE(image_builder::write_lzma_wia({row.property, 0x4000000, 0x3000000}, path));
        auto report = check_disc(path);
        ASSERT_FALSE(report);
        // Only the prefix is compared, since the tail of the partition failure is not pinned here.
        EXPECT_EQ(report.error().substr(0, row.expected.size()), row.expected);
    }
}

TEST_F(WiaBadInput, ProbeWantsTheMagicAndAMatchingHeaderHash) {
    struct Row {
        const char* name;
        Bytes head;
        bool expected;
    };
    // The first 0x48 bytes, enough for header 1 and its 20-byte hash at 0x34.
    Bytes good(none_->begin(), none_->begin() + 0x48);
    Bytes bad_hash = good;
    // Flips the same bit as the damage rows do, inside the hashed region, so probe must refuse the
    // head.
    bad_hash[0x2B] ^= 1;
    // Four bytes, too few for any hash; the row expects probe to accept it on the magic alone.
    Bytes wia = {'W', 'I', 'A', 1};
    std::vector<Row> rows = {{"RVZ header", good, true},
                             {"header with a wrong hash", bad_hash, false},
                             {"only the WIA magic", wia, true},
                             {"too short for a magic", {'R', 'V', 'Z'}, false},
                             {"an ISO header", Bytes(0x48, 0), false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WiaReader::probe(row.head), row.expected);
    }
}

}  // namespace
}  // namespace palmshore::disc
