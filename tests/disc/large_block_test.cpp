// Containers written with the largest blocks the tools offer: a GCZ in 128 MiB blocks, read
// back byte for byte, in order and backwards, while its decoded data is held a window at a time.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "disc/gcz_reader.h"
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

}  // namespace
}  // namespace palmshore::disc
