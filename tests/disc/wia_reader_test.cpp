// The WIA/RVZ reader against files written by the real tools (wit and dolphin-tool), for every
// compression method they offer and several chunk sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>

#include <fmt/core.h>

#include "disc/wia_file.h"
#include "disc/wia_layout.h"
#include "disc/wia_reader.h"
#include "disc_image_builder/image_plan.h"
#include "disc_image_builder/wii_image.h"
#include "support/temp_dir.h"
#include "wia_test_images.h"

namespace palmshore::disc {
namespace {

using testing::Bytes;

// One conversion: the test name, which tool runs, that tool's extra options, and the format string
// the reader must report.
struct Conversion {
    const char* name;
    bool wit;  // else dolphin-tool
    std::vector<std::string> options;
    const char* format;
};

// The output gets .rvz or .wia from the expected format. wit is called as "copy --quiet in out"
// and dolphin-tool as "convert -i in -o out", each followed by the row's options.
std::filesystem::path convert(const std::filesystem::path& iso, const Conversion& c, const std::filesystem::path& dir) {
    auto out = dir / (std::string(c.name) + (std::string(c.format) == "RVZ" ? ".rvz" : ".wia"));
    if (c.wit) {
        std::vector<std::string> args = {"copy", "--quiet", iso.string(), out.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        testing::run_tool(testing::wit_tool, args);
    } else {
        std::vector<std::string> args = {"convert", "-i", iso.string(), "-o", out.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        testing::run_tool(testing::dolphin_tool, args);
    }
    return out;
}

// Turns an open failure into a non-fatal test failure carrying the reader's message and returns
// null, so callers stop at ASSERT_TRUE(reader).
std::unique_ptr<DiscReader> open_reader(const std::filesystem::path& path) {
    auto reader = WiaReader::open(path);
    if (!reader) ADD_FAILURE() << reader.error();
    return reader ? std::move(*reader) : nullptr;
}

// True when any group has a nonzero packed size, which the tests take as junk stored as seeds. The
// file and layout are used unchecked, so the path must hold a readable WIA or RVZ.
bool has_packed_group(const std::filesystem::path& path) {
    auto file = wia::WiaFile::open(path);
    auto layout = wia::read_layout(*file);
    return std::any_of(layout->groups.begin(), layout->groups.end(),
                       [](const wia::GroupEntry& g) { return g.packed_size != 0; });
}

// One Wii image per suite, built before the first conversion and shared by every parameter; each
// run writes its own output, named after the conversion.
class WiiConversion : public ::testing::TestWithParam<Conversion> {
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
palmshore::testing::TempDir* WiiConversion::dir_ = nullptr;
testing::WiiImage* WiiConversion::image_ = nullptr;

// Compares the reader's view of a converted Wii image with the image: every byte before the
// partition's data area, and the decrypted partition data (except clusters that the image holds
// as raw zeros, when the writer scrubs them).
void expect_wii_view(DiscReader& reader, const testing::WiiImage& image, bool scrubbed) {
    // The reader must report the image's full size and that partition data is stored decrypted, so
    // raw reads stop where that data begins.
    EXPECT_EQ(reader.disc_size(), image.disc_size);
    EXPECT_TRUE(reader.stores_decrypted_partitions());

    // Everything before the partition's data area, in pieces that cross group boundaries.
    Bytes raw(image.raw.size());
    // Pieces of 1000003 bytes, an odd size, so piece edges fall at shifting offsets against group
    // boundaries.
    for (std::size_t at = 0; at < raw.size();) {
        std::size_t n = std::min<std::size_t>(raw.size() - at, 1000003);
        ASSERT_TRUE(reader.read(at, std::span(raw).subspan(at, n))) << at;
        at += n;
    }
    EXPECT_TRUE(raw == image.raw);

    // A raw read 0x100 bytes into the partition's data area must be refused with that exact offset
    // in the message.
    auto inside = reader.read(image.data_begin + 0x100, std::span(raw).first(16));
    ASSERT_FALSE(inside);
    EXPECT_EQ(inside.error(), fmt::format("disc offset {} lies in Wii partition data, which this image stores decrypted",
                                          image.data_begin + 0x100));

    // Decrypted data comes through read_partition_data, addressed from the start of the
    // partition's data, in 1 MiB pieces.
    Bytes data(image.decrypted.size());
    for (std::size_t at = 0; at < data.size();) {
        std::size_t n = std::min<std::size_t>(data.size() - at, 0x100000);
        ASSERT_TRUE(reader.read_partition_data(image.partition, at, std::span(data).subspan(at, n))) << at;
        at += n;
    }
    // Compared in clusters of 0x7C00 bytes, one per used_cluster entry; when scrubbed, clusters
    // the image marks unused are skipped.
    for (std::size_t cluster = 0; cluster < image.used_cluster.size(); ++cluster) {
        if (scrubbed && !image.used_cluster[cluster]) continue;
        auto begin = cluster * 0x7C00;
        ASSERT_TRUE(std::equal(data.begin() + begin, data.begin() + begin + 0x7C00, image.decrypted.begin() + begin))
            << "cluster " << cluster;
    }

    // A clone reads the same, independently, in small unaligned pieces in random order.
    auto clone = reader.clone();
    ASSERT_TRUE(clone) << clone.error();
    // A fixed seed keeps the 200 offsets and lengths the same on every run, so a failing offset
    // can be reproduced.
    std::mt19937 engine(7);
    for (int i = 0; i < 200; ++i) {
        // Offsets fall anywhere in the data, and lengths below 70000 are clamped at its end, so
        // reads start and end at unaligned points.
        std::uint64_t at = engine() % data.size();
        std::size_t n = std::min<std::size_t>(engine() % 70000, data.size() - at);
        Bytes piece(n);
        ASSERT_TRUE((*clone)->read_partition_data(image.partition, at, piece));
        EXPECT_TRUE(std::equal(piece.begin(), piece.end(), data.begin() + at)) << at;
    }

    Bytes past(16);
    // Both read kinds must fail, not shorten, when 16 bytes are asked for 8 before the end.
    EXPECT_FALSE(reader.read_partition_data(image.partition, data.size() - 8, past));
    EXPECT_FALSE(reader.read(reader.disc_size() - 8, past));
    // 0x40000 is 262144, the offset in the expected message; no partition of this image starts
    // there.
    auto no_partition = reader.read_partition_data(0x40000, 0, past);
    ASSERT_FALSE(no_partition);
    EXPECT_EQ(no_partition.error(), "the image stores no partition data for the partition at disc offset 262144");
}

TEST_P(WiiConversion, ServesRawAreasAndDecryptedPartitionDataOfTheImage) {
    const Conversion& c = GetParam();
    auto reader = open_reader(convert(image_->iso, c, dir_->path()));
    ASSERT_TRUE(reader);
    // The expected string comes from the row, so WIA files from either tool must open as WIA.
    EXPECT_EQ(reader->format(), c.format);
    // wit stores clusters that hold raw zeros in the image as zeros; their decryption is noise.
    expect_wii_view(*reader, *image_, c.wit);
}

// dolphin-tool: RVZ with every method it writes, chunks below, at and above one Wii hash group
// (2 MiB groups carry one exception list, 4 MiB groups two, 512 MiB groups 256); WIA. wit: WIA
// with each method.
INSTANTIATE_TEST_SUITE_P(
    Tools, WiiConversion,
    ::testing::Values(
        Conversion{"rvz_zstd_128k", false, {"-f", "rvz", "-c", "zstd", "-l", "5", "-b", "131072"}, "RVZ"},
        Conversion{"rvz_zstd_32k", false, {"-f", "rvz", "-c", "zstd", "-l", "1", "-b", "32768"}, "RVZ"},
        Conversion{"rvz_none_128k", false, {"-f", "rvz", "-c", "none", "-b", "131072"}, "RVZ"},
        Conversion{"rvz_lzma_2m", false, {"-f", "rvz", "-c", "lzma", "-l", "1", "-b", "2097152"}, "RVZ"},
        Conversion{"rvz_lzma2_4m", false, {"-f", "rvz", "-c", "lzma2", "-l", "1", "-b", "4194304"}, "RVZ"},
        Conversion{"dolphin_wia_lzma_2m", false, {"-f", "wia", "-c", "lzma", "-l", "1", "-b", "2097152"}, "WIA"},
        Conversion{"dolphin_wia_none_2m", false, {"-f", "wia", "-c", "none", "-b", "2097152"}, "WIA"},
        // 512 MiB chunks: each group is larger than the whole image, and far larger than what a
        // reader holds decoded at once.
        Conversion{"rvz_zstd_512m", false, {"-f", "rvz", "-c", "zstd", "-l", "1", "-b", "536870912"}, "RVZ"},
        Conversion{"rvz_lzma_512m", false, {"-f", "rvz", "-c", "lzma", "-l", "1", "-b", "536870912"}, "RVZ"},
        Conversion{"wit_none", true, {"--wia=none@1"}, "WIA"},
        Conversion{"wit_purge", true, {"--wia=purge@1"}, "WIA"},
        Conversion{"wit_bzip2", true, {"--wia=bzip2.1@1"}, "WIA"},
        Conversion{"wit_lzma", true, {"--wia=lzma.1@1"}, "WIA"},
        Conversion{"wit_lzma2_4m", true, {"--wia=lzma2.1@2"}, "WIA"},
        Conversion{"wit_lzma2_40m", true, {"--wia=lzma2.1@20"}, "WIA"}),
    [](const auto& info) { return std::string(info.param.name); });

// An image whose free space holds the junk of pressed discs, so that RVZ stores junk seeds in
// partition groups too.
class WiiJunkConversion : public ::testing::TestWithParam<Conversion> {
protected:
    // A failed write throws with the builder's message, since the suite cannot run without the
    // image. load_wii_image then reads back the written ISO for comparison.
    static void SetUpTestSuite() {
        dir_ = new palmshore::testing::TempDir;
        image_builder::ImagePlan spec;
        spec.game_id = "RJNK01";
        spec.padding = image_builder::Padding::Junk;
        spec.files = image_builder::generated_tree(24, 1000, 700000, 5);
        auto iso = dir_->path() / "junk.iso";
        auto written = image_builder::write_wii_image(spec, iso);
        if (!written) throw std::runtime_error(written.error());
        image_ = new testing::WiiImage(testing::load_wii_image(iso));
    }
    static void TearDownTestSuite() {
        delete image_;
        delete dir_;
    }
    static palmshore::testing::TempDir* dir_;
    static testing::WiiImage* image_;
};
palmshore::testing::TempDir* WiiJunkConversion::dir_ = nullptr;
testing::WiiImage* WiiJunkConversion::image_ = nullptr;

TEST_P(WiiJunkConversion, RegeneratesJunkInPartitionData) {
    const Conversion& c = GetParam();
    auto path = convert(image_->iso, c, dir_->path());
    // A non-fatal check: the conversion must store some group as seeds, yet the byte comparison
    // still runs.
    EXPECT_TRUE(has_packed_group(path)) << "no junk stored as seeds";
    auto reader = open_reader(path);
    ASSERT_TRUE(reader);
    // Not scrubbed, so every cluster must match, including the regenerated junk.
    expect_wii_view(*reader, *image_, false);
}

// Covers RVZ with and without compression, at chunk sizes from 32 KiB to 2 MiB.
INSTANTIATE_TEST_SUITE_P(
    Tools, WiiJunkConversion,
    ::testing::Values(
        Conversion{"junk_rvz_zstd_128k", false, {"-f", "rvz", "-c", "zstd", "-l", "5", "-b", "131072"}, "RVZ"},
        Conversion{"junk_rvz_none_2m", false, {"-f", "rvz", "-c", "none", "-b", "2097152"}, "RVZ"},
        Conversion{"junk_rvz_lzma2_32k", false, {"-f", "rvz", "-c", "lzma2", "-l", "1", "-b", "32768"}, "RVZ"}),
    [](const auto& info) { return std::string(info.param.name); });

// One GameCube image per suite, built once before any conversion and shared by every parameter.
class GameCubeConversion : public ::testing::TestWithParam<Conversion> {
protected:
    static void SetUpTestSuite() {
        dir_ = new palmshore::testing::TempDir;
        image_ = new testing::GameCubeImage(testing::make_gamecube_image(dir_->path()));
    }
    static void TearDownTestSuite() {
        delete image_;
        delete dir_;
    }
    static palmshore::testing::TempDir* dir_;
    static testing::GameCubeImage* image_;
};
palmshore::testing::TempDir* GameCubeConversion::dir_ = nullptr;
testing::GameCubeImage* GameCubeConversion::image_ = nullptr;

TEST_P(GameCubeConversion, RegeneratesJunkAndReadsTheWholeDisc) {
    const Conversion& c = GetParam();
    auto path = convert(image_->iso, c, dir_->path());
    auto reader = open_reader(path);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->format(), c.format);
    // The reader's size must equal the source image's, since a GameCube disc is served whole.
    ASSERT_EQ(reader->disc_size(), image_->bytes.size());
    // Only RVZ rows must show seeds; WIA conversions are not checked for packed groups.
    if (std::string(c.format) == "RVZ") {
        EXPECT_TRUE(has_packed_group(path)) << "no junk stored as seeds";
    }
    Bytes disc(image_->bytes.size());
    for (std::size_t at = 0; at < disc.size();) {
        // Pieces of 777777 bytes, so reads straddle chunk boundaries at varying offsets.
        std::size_t n = std::min<std::size_t>(disc.size() - at, 777777);
        ASSERT_TRUE(reader->read(at, std::span(disc).subspan(at, n))) << at;
        at += n;
    }
    EXPECT_TRUE(disc == image_->bytes);
    Bytes any(1);
    // A GameCube image has no partitions, so a one-byte partition read at offset 0 must fail.
    auto partition = reader->read_partition_data(0, 0, any);
    EXPECT_FALSE(partition);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, GameCubeConversion,
    ::testing::Values(
        Conversion{"gc_rvz_zstd_128k", false, {"-f", "rvz", "-c", "zstd", "-l", "5", "-b", "131072"}, "RVZ"},
        Conversion{"gc_rvz_none_32k", false, {"-f", "rvz", "-c", "none", "-b", "32768"}, "RVZ"},
        Conversion{"gc_rvz_lzma_2m", false, {"-f", "rvz", "-c", "lzma", "-l", "1", "-b", "2097152"}, "RVZ"},
        Conversion{"gc_wia_lzma2_2m", false, {"-f", "wia", "-c", "lzma2", "-l", "1", "-b", "2097152"}, "WIA"},
        Conversion{"gc_wia_lzma_512m", false, {"-f", "wia", "-c", "lzma", "-l", "1", "-b", "536870912"}, "WIA"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace palmshore::disc
