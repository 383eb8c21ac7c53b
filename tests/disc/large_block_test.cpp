// Containers written with large blocks: a GCZ in 128 MiB blocks, and an RVZ whose groups span
// several of the windows a reader holds at once, so that the workers decoding ahead run out of
// window budget. Both are read back byte for byte, in order, backwards and at random.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include <fmt/core.h>

#include "disc/gcz_reader.h"
#include "disc/wia_reader.h"
#include "disc_image_builder/image_plan.h"
#include "disc_image_builder/wii_image.h"
#include "support/temp_dir.h"
#include "wia_test_images.h"

namespace palmshore::disc {
namespace {

using testing::Bytes;

Bytes read_range(const std::filesystem::path& path, std::uint64_t offset, std::size_t size) {
    std::ifstream file(path, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(offset));
    Bytes out(size);
    file.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
    return out;
}

class LargeBlocks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new palmshore::testing::TempDir;
        image_ = new testing::WiiImage(testing::make_wii_image(dir_->path()));
    }
    static void TearDownTestSuite() {
        delete image_;
        delete dir_;
    }
    static palmshore::testing::TempDir* dir_;
    static testing::WiiImage* image_;
};
palmshore::testing::TempDir* LargeBlocks::dir_ = nullptr;
testing::WiiImage* LargeBlocks::image_ = nullptr;

TEST_F(LargeBlocks, GczWith128MiBBlocksReadsTheWholeImage) {
    constexpr std::uint64_t block = 128u << 20;
    auto gcz = dir_->path() / "large.gcz";
    testing::run_tool(testing::dolphin_tool, {"convert", "-i", image_->iso.string(), "-o", gcz.string(), "-f", "gcz",
                                              "-b", std::to_string(block)});
    auto opened = GczReader::open(gcz);
    ASSERT_TRUE(opened) << opened.error();
    DiscReader& reader = **opened;
    ASSERT_EQ(reader.disc_size(), image_->disc_size);
    ASSERT_GT(reader.disc_size(), block);  // two blocks, the second one short

    // In order, in pieces that do not divide the window or the block.
    std::ifstream iso(image_->iso, std::ios::binary);
    Bytes piece(3 << 20), expected(piece.size());
    for (std::uint64_t at = 0; at < reader.disc_size(); at += piece.size()) {
        std::size_t n = std::min<std::uint64_t>(piece.size(), reader.disc_size() - at);
        ASSERT_TRUE(reader.read(at, std::span(piece).first(n))) << at;
        iso.read(reinterpret_cast<char*>(expected.data()), static_cast<std::streamsize>(n));
        ASSERT_TRUE(std::equal(piece.begin(), piece.begin() + n, expected.begin())) << at;
    }

    // Backwards inside each block, across the block boundary, and from a clone.
    auto clone = reader.clone();
    ASSERT_TRUE(clone) << clone.error();
    std::mt19937_64 engine(3);
    std::vector<std::uint64_t> offsets = {block - 100, block - 0x500000, 0x10, image_->partition, block + 0x123456,
                                          block + 5, reader.disc_size() - 7};
    for (int i = 0; i < 6; ++i) offsets.push_back(engine() % (reader.disc_size() - 64));
    for (DiscReader* r : {&reader, clone->get()}) {
        for (std::uint64_t at : offsets) {
            SCOPED_TRACE(at);
            Bytes got(std::min<std::uint64_t>(200, reader.disc_size() - at));
            ASSERT_TRUE(r->read(at, got));
            EXPECT_EQ(got, read_range(image_->iso, at, got.size()));
        }
    }

    // The checksum covers the whole stored block and is checked before its first byte is served.
    Bytes bytes = testing::read_file(gcz);
    std::uint64_t second = 0;
    for (int i = 0; i < 8; ++i) second |= std::uint64_t{bytes[0x20 + 8 + i]} << (8 * i);
    bytes[0x20 + 24 + (second & 0x7FFFFFFFFFFFFFFF) - 10] ^= 0x40;  // near the end of block 0
    testing::write_file(dir_->path() / "damaged.gcz", bytes);
    auto damaged = GczReader::open(dir_->path() / "damaged.gcz");
    ASSERT_TRUE(damaged) << damaged.error();
    Bytes first(16);
    auto read = (*damaged)->read(0, first);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "checksum mismatch in GCZ block 0");
}

// 16 MiB chunks hold 15.5 MiB of partition data: four windows per group, and more windows in the
// image than the budget for decoding ahead, so workers wait for the reader and for each other.
TEST(LargeGroups, GroupsOfManyWindowsAreDecodedAheadInOrder) {
    palmshore::testing::TempDir dir;
    // Compressible files, so that the groups go through the decompressor.
    for (int i = 0; i < 24; ++i) {
        std::string text;
        for (int line = 0; text.size() < (5u << 20); ++line) text += fmt::format("file {} line {} of the test data\n", i, line);
        palmshore::testing::write_text(dir / fmt::format("tree/d{}/f{}.txt", i % 3, i), text);
    }
    image_builder::ImagePlan spec;
    auto tree = image_builder::tree_from_folder(dir / "tree");
    ASSERT_TRUE(tree) << tree.error();
    spec.files = std::move(*tree);
    auto written = image_builder::write_wii_image(spec, dir / "many.iso");
    ASSERT_TRUE(written) << written.error();
    auto image = testing::load_wii_image(dir / "many.iso");
    auto rvz = dir / "many.rvz";
    testing::run_tool(testing::dolphin_tool, {"convert", "-i", image.iso.string(), "-o", rvz.string(), "-f", "rvz",
                                              "-c", "zstd", "-l", "1", "-b", "16777216"});
    auto opened = WiaReader::open(rvz);
    ASSERT_TRUE(opened) << opened.error();
    DiscReader& reader = **opened;
    const Bytes& data = image.decrypted;
    ASSERT_GT(data.size(), 100u << 20);

    Bytes piece(0x100000);
    for (std::size_t at = 0; at < data.size(); at += piece.size()) {
        std::size_t n = std::min(piece.size(), data.size() - at);
        ASSERT_TRUE(reader.read_partition_data(image.partition, at, std::span(piece).first(n))) << at;
        ASSERT_TRUE(std::equal(piece.begin(), piece.begin() + n, data.begin() + at)) << at;
    }

    // A run that jumps ahead now and then (past queued groups and beyond them), and goes back.
    auto clone = reader.clone();
    ASSERT_TRUE(clone) << clone.error();
    std::mt19937_64 engine(11);
    std::uint64_t at = 0;
    for (int step = 0; step < 300; ++step) {
        std::uint64_t roll = engine() % 20;
        if (roll == 0) at = engine() % data.size();                       // anywhere
        else if (roll == 1) at = std::min<std::uint64_t>(at + (40u << 20), data.size() - 1);  // far ahead
        std::size_t n = std::min<std::uint64_t>(300000, data.size() - at);
        ASSERT_TRUE((*clone)->read_partition_data(image.partition, at, std::span(piece).first(n))) << at;
        ASSERT_TRUE(std::equal(piece.begin(), piece.begin() + n, data.begin() + at)) << at;
        at = (at + n) % data.size();
    }
}

}  // namespace
}  // namespace palmshore::disc
