// The same disc in every container reads the same: identity, digest, counts and the bytes of
// the whole used area; only the format name differs.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "disc/check_disc.h"
#include "disc/disc_image.h"
#include "disc_images.h"
#include "support/run_program.h"
#include "util/path_text.h"

namespace palmshore::testing {
namespace {

namespace fs = std::filesystem;

struct Container {
    std::string kind;
    std::string format;
};

const std::vector<Container> containers{
    {"wbfs", "WBFS"}, {"ciso", "CISO"}, {"gcz", "GCZ"}, {"wia", "WIA"},
    {"dolphin-gcz", "GCZ"}, {"dolphin-wia", "WIA"}, {"dolphin-rvz", "RVZ"}};

TEST(Containers, SameDiscGivesSameReportInEveryContainer) {
    for (const fs::path& iso : {known_wii_iso(), gamecube_iso()}) {
        auto plain = disc::check_disc(iso);
        ASSERT_TRUE(plain) << plain.error();
        EXPECT_EQ(plain->format, "ISO");
        for (const Container& container : containers) {
            SCOPED_TRACE(path_text(iso) + " as " + container.kind);
            fs::path image = in_container(iso, container.kind);
            auto report = disc::check_disc(image);
            ASSERT_TRUE(report) << report.error();
            EXPECT_EQ(report->format, container.format);
            EXPECT_EQ(report->verdict, plain->verdict);
            EXPECT_EQ(report->game_id, plain->game_id);
            EXPECT_EQ(report->title, plain->title);
            EXPECT_EQ(report->revision, plain->revision);
            EXPECT_EQ(report->main_dol_sha256, plain->main_dol_sha256);
            EXPECT_EQ(report->file_count, plain->file_count);
            EXPECT_EQ(report->data_bytes, plain->data_bytes);
        }
    }
}

// Containers that keep every byte must give back the plain image exactly, also across their
// block boundaries (reads of odd sizes at odd offsets).
TEST(Containers, LosslessContainersGiveBackThePlainImage) {
    const fs::path& iso = known_wii_iso();
    auto plain = disc::open_disc_image(iso);
    ASSERT_TRUE(plain) << plain.error();
    std::uint64_t size = (*plain)->disc_size();
    // wit scrubs what no file uses, so only dolphin-tool's GCZ keeps every byte.
    for (const std::string kind : {"dolphin-gcz"}) {
        SCOPED_TRACE(kind);
        auto reader = disc::open_disc_image(in_container(iso, kind));
        ASSERT_TRUE(reader) << reader.error();
        ASSERT_EQ((*reader)->disc_size(), size);
        std::vector<std::uint8_t> expected(777'777), got(777'777);
        for (std::uint64_t offset = 0; offset < size; offset += expected.size()) {
            std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(expected.size(), size - offset));
            ASSERT_TRUE((*plain)->read(offset, std::span(expected).first(count)));
            ASSERT_TRUE((*reader)->read(offset, std::span(got).first(count)));
            ASSERT_TRUE(std::equal(expected.begin(), expected.begin() + count, got.begin())) << "at " << offset;
        }
        EXPECT_FALSE((*reader)->read(size - 1, std::span(got).first(2))) << "a read past the end must fail";
    }
}

// Large WBFS files are cut into game.wbfs, game.wbf1, ... for FAT32 drives: the parts are the
// file's bytes in order (wit only splits above 100 MB, so the test cuts wit's file itself).
TEST(Containers, SplitWbfsReadsAsOneFile) {
    fs::path split = image_folder() / "split" / "game.wbfs";
    fs::create_directories(split.parent_path());
    std::ifstream in(in_container(known_wii_iso(), "wbfs"), std::ios::binary);
    std::string whole_file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t part_size = 5 << 19;  // 2.5 MiB, not a multiple of the WBFS sector
    ASSERT_GT(whole_file.size(), 2 * part_size);
    const char* names[] = {"game.wbfs", "game.wbf1", "game.wbf2"};
    for (std::size_t part = 0; part < 3; ++part) {
        std::ofstream out(split.parent_path() / names[part], std::ios::binary);
        std::size_t start = part * part_size;
        out << whole_file.substr(start, part == 2 ? std::string::npos : part_size);
    }
    auto whole = disc::check_disc(known_wii_iso());
    auto report = disc::check_disc(split);
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->format, "WBFS");
    EXPECT_EQ(report->main_dol_sha256, whole->main_dol_sha256);
    EXPECT_EQ(report->data_bytes, whole->data_bytes);

    // A part left behind is named, as the user sees it from check-disc.
    const std::string expected_size = std::to_string(whole_file.size());
    const std::string folder = path_text(split.parent_path()) + "/";
    struct Row {
        std::vector<std::string> present;
        std::string error;
    };
    const Row rows[] = {
        {{"game.wbfs", "game.wbf1"},
         folder + "game.wbf2 is missing: the WBFS header gives a size of " + expected_size +
             " bytes, but the parts found hold " + std::to_string(2 * part_size)},
        {{"game.wbfs", "game.wbf2"},
         folder + "game.wbf1 is missing: the WBFS header gives a size of " + expected_size +
             " bytes, but the parts found hold " + std::to_string(part_size)},
        {{"game.wbfs"},
         "the WBFS header gives a size of " + expected_size + " bytes, but the file holds " +
             std::to_string(part_size) + ": it is cut short, or it is the first of split parts and " + folder +
             "game.wbf1 is missing"},
    };
    fs::rename(split.parent_path(), split.parent_path().parent_path() / "split-all");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        fs::remove_all(split.parent_path());
        fs::create_directories(split.parent_path());
        for (const std::string& name : row.present)
            fs::copy_file(split.parent_path().parent_path() / "split-all" / name, split.parent_path() / name);
        ProgramRun run = run_launcher({"check-disc", path_text(split)});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "error: Cannot read the disc image: " + row.error + "\n");
    }
}

}  // namespace
}  // namespace palmshore::testing
