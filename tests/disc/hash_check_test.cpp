// The check of every extracted byte against the disc's own hash tree: good images in every
// container pass, a flipped byte in a file's data fails and names the file, bytes that no file
// uses are not judged, and a damaged H3 table fails the disc check.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <fmt/format.h>

#include "disc/byte_order.h"
#include "disc/check_disc.h"
#include "disc/extract.h"
#include "disc_image_builder/file_content.h"
#include "disc_image_builder/filesystem_image.h"
#include "disc_image_builder/nfs_image.h"
#include "disc_image_builder/wii_image.h"
#include "disc_images.h"
#include "support/temp_dir.h"
#include "util/path_text.h"

namespace palmshore::testing {
namespace {

namespace fs = std::filesystem;
namespace ib = image_builder;

constexpr std::uint64_t user_cluster = 0x7C00;
constexpr std::uint64_t group_bytes = 64 * user_cluster;

// Three files; the middle one covers whole 2 MiB groups, so that damage in it is the only damage
// there even for containers that can only tell which group is bad.
ib::ImagePlan damage_plan() {
    ib::ImagePlan plan;
    plan.files = {{"a/first.bin", 300000, 11, {}}, {"b/victim.bin", 5000000, 12, {}}, {"c/last.bin", 200000, 13, {}}};
    return plan;
}

struct Extraction {
    Status result;
    std::vector<std::string> notes;
};

Extraction extract(const fs::path& image, const fs::path& dir) {
    CancelFlag cancel{false};
    Extraction done;
    done.result = disc::extract_game_data(image, dir, {}, cancel,
                                          [&](std::string_view line) { done.notes.emplace_back(line); });
    return done;
}

std::vector<char> read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Where `needle` lies in `file`, found by its bytes.
std::uint64_t find_bytes(const fs::path& file, std::span<const std::uint8_t> needle) {
    const std::vector<char> bytes = read_all(file);
    auto at = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end(),
                          [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    EXPECT_NE(at, bytes.end()) << path_text(file);
    return static_cast<std::uint64_t>(at - bytes.begin());
}

class HashCheck : public ::testing::Test {
protected:
    void SetUp() override {
        plan = damage_plan();
        auto content = ib::FilesystemImage::build(plan, ib::Console::Wii);
        ASSERT_TRUE(content) << content.error();
        content_size = content->size();
        victim_offset = content->file_offsets()[1];
        // A byte in the middle of the first whole group inside the victim.
        damaged_at = (victim_offset + group_bytes - 1) / group_bytes * group_bytes + group_bytes / 2;
        ASSERT_LT(damaged_at + group_bytes / 2, victim_offset + plan.files[1].size);
        auto info = ib::write_wii_image(plan, temp / "good.iso");
        ASSERT_TRUE(info) << info.error();
        iso = *info;
    }

    // The disc offset of user data byte `offset` of the partition in the plain image.
    std::uint64_t disc_offset(std::uint64_t offset) const {
        return iso.partition_offset + iso.data_offset + offset / user_cluster * 0x8000 + 0x400 + offset % user_cluster;
    }

    TempDir temp;
    ib::ImagePlan plan;
    ib::WiiImageInfo iso;
    std::uint64_t content_size = 0;
    std::uint64_t victim_offset = 0;
    std::uint64_t damaged_at = 0;
};

const std::string victim_message =
    "The disc image is damaged: files/b/victim.bin does not match the disc's own checksums.";
const std::string victim_note = "Does not match the disc's own checksums: files/b/victim.bin";

TEST_F(HashCheck, FlippedFileByteFailsNamingTheFileInEveryStorage) {
    // Encrypted ISO, and the decrypted data of uncompressed WIA and RVZ (found by its bytes).
    fs::copy_file(temp / "good.iso", temp / "bad.iso");
    flip_byte(temp / "bad.iso", disc_offset(damaged_at));
    std::vector<fs::path> damaged{temp / "bad.iso"};
    for (const std::string format : {"wia", "rvz"}) {
        fs::path image = temp / ("bad." + format);
        run_tool("/usr/games/dolphin-tool", {"convert", "-i", path_text(temp / "good.iso"), "-o", path_text(image),
                                             "-f", format, "-c", "none", "-b", "2097152"});
        std::array<std::uint8_t, 64> needle{};
        ib::generated_bytes(plan.files[1].seed, damaged_at - victim_offset, needle);
        flip_byte(image, find_bytes(image, needle) + 32);
        damaged.push_back(image);
    }
    for (const fs::path& image : damaged) {
        SCOPED_TRACE(path_text(image));
        // The check of the disc itself does not read file data.
        auto report = disc::check_disc(image);
        ASSERT_TRUE(report) << report.error();
        auto done = extract(image, temp / (path_text(image.filename()) + ".out"));
        ASSERT_FALSE(done.result);
        EXPECT_EQ(done.result.error(), victim_message);
        EXPECT_EQ(done.notes, std::vector<std::string>{victim_note});
        // Every file is still written, the damaged one too.
        EXPECT_EQ(fs::file_size(temp / (path_text(image.filename()) + ".out") / "files/c/last.bin"), 200000u);
    }
}

TEST_F(HashCheck, SeveralDamagedFilesAreCountedAndLogged) {
    fs::copy_file(temp / "good.iso", temp / "bad.iso");
    const auto content = ib::FilesystemImage::build(plan, ib::Console::Wii);
    for (std::size_t i : {0u, 1u, 2u}) flip_byte(temp / "bad.iso", disc_offset(content->file_offsets()[i] + 100));
    auto done = extract(temp / "bad.iso", temp / "out");
    ASSERT_FALSE(done.result);
    EXPECT_EQ(done.result.error(),
              "The disc image is damaged: files/a/first.bin and 2 more files do not match the disc's own checksums.");
    EXPECT_EQ(done.notes, (std::vector<std::string>{"Does not match the disc's own checksums: files/a/first.bin",
                                                    victim_note,
                                                    "Does not match the disc's own checksums: files/c/last.bin"}));
}

TEST_F(HashCheck, VerdictDoesNotDependOnTheNumberOfHashWorkers) {
    // Damage in every file and in clusters checked out of order: the names still come in the
    // files' order, whichever worker finishes first.
    fs::copy_file(temp / "good.iso", temp / "bad.iso");
    const auto content = ib::FilesystemImage::build(plan, ib::Console::Wii);
    for (std::size_t i : {0u, 1u, 2u}) flip_byte(temp / "bad.iso", disc_offset(content->file_offsets()[i] + 100));
    flip_byte(temp / "bad.iso", disc_offset(damaged_at));
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        CancelFlag cancel{false};
        std::vector<std::string> notes;
        const fs::path out = temp / fmt::format("out{}", threads);
        auto done = disc::extract_game_data(temp / "bad.iso", out, {}, cancel,
                                            [&](std::string_view line) { notes.emplace_back(line); },
                                            disc::HashCheck::on, threads);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error(),
                  "The disc image is damaged: files/a/first.bin and 2 more files do not match the disc's own checksums.");
        EXPECT_EQ(notes, (std::vector<std::string>{"Does not match the disc's own checksums: files/a/first.bin",
                                                   victim_note,
                                                   "Does not match the disc's own checksums: files/c/last.bin"}));
        EXPECT_EQ(fs::file_size(out / "files/b/victim.bin"), plan.files[1].size);
    }
}

TEST_F(HashCheck, BytesNoFileUsesAreNotJudged) {
    // The last cluster of the data area lies past every file.
    const std::uint64_t last_cluster = iso.data_size / 0x8000 - 1;
    ASSERT_GE(last_cluster * user_cluster, content_size);
    fs::copy_file(temp / "good.iso", temp / "scrubbed.iso");
    flip_byte(temp / "scrubbed.iso", disc_offset(last_cluster * user_cluster + 0x1000));
    // The same byte's hash in that cluster's H0 table.
    flip_byte(temp / "scrubbed.iso", iso.partition_offset + iso.data_offset + last_cluster * 0x8000 + 0x10);
    auto done = extract(temp / "scrubbed.iso", temp / "out");
    EXPECT_TRUE(done.result) << done.result.error();
    EXPECT_TRUE(done.notes.empty());
}

// Free clusters whose bytes differ from their hashes: containers that drop the hashes keep the
// disc's own as exceptions, and the rebuilt tree must use them. NFS stores the hash blocks.
TEST_F(HashCheck, GoodImagesPassInEveryContainerWithExceptionLists) {
    ib::ImagePlan stale = plan;
    stale.stale_free_clusters = true;
    auto info = ib::write_wii_image(stale, temp / "stale.iso");
    ASSERT_TRUE(info) << info.error();
    auto nfs = ib::write_nfs(stale, temp / "title", ib::default_nfs_key(stale));
    ASSERT_TRUE(nfs) << nfs.error();

    std::vector<fs::path> images{temp / "stale.iso", nfs->parts.front()};
    for (const std::string kind : {"wbfs", "ciso", "gcz", "wia", "dolphin-gcz", "dolphin-wia", "dolphin-rvz"})
        images.push_back(in_container(temp / "stale.iso", kind));
    run_tool("/usr/games/dolphin-tool", {"convert", "-i", path_text(temp / "stale.iso"), "-o",
                                         path_text(temp / "small-chunks.rvz"), "-f", "rvz", "-c", "none", "-b",
                                         "32768"});
    images.push_back(temp / "small-chunks.rvz");
    std::vector<std::pair<std::string, std::string>> expected;
    for (const fs::path& image : images) {
        SCOPED_TRACE(path_text(image));
        fs::path out = temp / ("out-" + path_text(image.filename()) + std::to_string(expected.size()));
        auto done = extract(image, out);
        ASSERT_TRUE(done.result) << done.result.error();
        EXPECT_TRUE(done.notes.empty());
        auto tree = tree_digest(out / "files");
        if (expected.empty()) expected = tree;
        EXPECT_EQ(tree, expected);
    }
}

TEST_F(HashCheck, DamagedHashTableFailsTheDiscCheck) {
    fs::copy_file(temp / "good.iso", temp / "bad-h3.iso");
    std::uint8_t field[4];
    {
        std::ifstream in(temp / "good.iso", std::ios::binary);
        in.seekg(static_cast<std::streamoff>(iso.partition_offset + 0x2B4));
        in.read(reinterpret_cast<char*>(field), 4);
    }
    const std::uint64_t h3 = iso.partition_offset + (std::uint64_t{disc::load_be32(field)} << 2);
    flip_byte(temp / "bad-h3.iso", h3 + 40);
    const std::string message =
        "Cannot read the disc image: the partition's hash table does not match its TMD";
    auto report = disc::check_disc(temp / "bad-h3.iso");
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error(), message);
    auto done = extract(temp / "bad-h3.iso", temp / "out");
    ASSERT_FALSE(done.result);
    EXPECT_EQ(done.result.error(), message);
    EXPECT_FALSE(fs::exists(temp / "out"));
}

// A disc whose header says its partitions carry no hashes is extracted as it is, with a note.
TEST(HashCheckUnhashed, ExtractedUncheckedWithANote) {
    TempDir temp;
    write_flat_image(temp / "flat.iso", {{0, "one.bin", 5000}});
    auto done = extract(temp / "flat.iso", temp / "out");
    ASSERT_TRUE(done.result) << done.result.error();
    EXPECT_EQ(done.notes, std::vector<std::string>{std::string(disc::unchecked_disc_note)});
}

}  // namespace
}  // namespace palmshore::testing
