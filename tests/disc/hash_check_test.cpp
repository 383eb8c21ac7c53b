// The check of every extracted byte against the disc's own hash tree: good images in every
// container pass, a flipped byte in a file's data fails and names the file, bytes that no file
// uses are not judged, and a damaged H3 table fails the disc check.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <tuple>

#include <fmt/format.h>

#include "disc/byte_order.h"
#include "disc/check_disc.h"
#include "disc/disc_image.h"
#include "disc/wia_file.h"
#include "disc/wia_layout.h"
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

// Containers without hash blocks have their groups rebuilt and judged by the hash workers, from
// the bytes the extraction decoded. Four files that each cover whole 2 MiB groups, three of them
// damaged inside those: a WIA and an RVZ of small chunks (16 to a Wii group, each with its own
// exception list) name the same files in the same order as the ISO, with one worker or with four
// and several groups in flight.
TEST_F(HashCheck, RebuiltGroupsNameTheSameFilesAsTheIso) {
    ib::ImagePlan four;
    four.files = {{"d/1.bin", 4500000, 21, {}}, {"d/2.bin", 4500000, 22, {}}, {"d/3.bin", 4500000, 23, {}},
                  {"d/4.bin", 4500000, 24, {}}};
    const auto content = ib::FilesystemImage::build(four, ib::Console::Wii);
    ASSERT_TRUE(content) << content.error();
    auto info = ib::write_wii_image(four, temp / "four.iso");
    ASSERT_TRUE(info) << info.error();
    struct Damage {
        std::size_t file;
        std::uint64_t inside;  // from the file's start
    };
    std::vector<Damage> damage;
    for (std::size_t i : {0u, 2u, 3u}) {
        const std::uint64_t start = content->file_offsets()[i];
        const std::uint64_t whole = (start + group_bytes - 1) / group_bytes * group_bytes;
        ASSERT_LE(whole + group_bytes, start + four.files[i].size);
        damage.push_back({i, whole + group_bytes / 3 - start});
    }

    fs::copy_file(temp / "four.iso", temp / "bad.iso");
    for (const Damage& d : damage) {
        const std::uint64_t offset = content->file_offsets()[d.file] + d.inside;
        flip_byte(temp / "bad.iso", info->partition_offset + info->data_offset + offset / user_cluster * 0x8000 +
                                        0x400 + offset % user_cluster);
    }
    std::vector<fs::path> images{temp / "bad.iso"};
    for (const auto& [name, format, chunk] :
         {std::tuple{"bad.wia", "wia", "2097152"}, std::tuple{"bad.rvz", "rvz", "131072"}}) {
        const fs::path image = temp / name;
        run_tool("/usr/games/dolphin-tool", {"convert", "-i", path_text(temp / "four.iso"), "-o", path_text(image),
                                             "-f", format, "-c", "none", "-b", chunk});
        for (const Damage& d : damage) {
            std::array<std::uint8_t, 64> needle{};
            ib::generated_bytes(four.files[d.file].seed, d.inside, needle);
            flip_byte(image, find_bytes(image, needle));
        }
        images.push_back(image);
    }

    auto note = [](std::string_view file) { return fmt::format("Does not match the disc's own checksums: {}", file); };
    const std::vector<std::string> expected{note("files/d/1.bin"), note("files/d/3.bin"), note("files/d/4.bin")};
    for (const fs::path& image : images) {
        for (unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(fmt::format("{} with {} worker(s)", path_text(image.filename()), threads));
            CancelFlag cancel{false};
            std::vector<std::string> notes;
            const fs::path out = temp / fmt::format("out-{}-{}", path_text(image.filename()), threads);
            auto done = disc::extract_game_data(image, out, {}, cancel,
                                                [&](std::string_view line) { notes.emplace_back(line); },
                                                disc::HashCheck::on, threads);
            ASSERT_FALSE(done);
            EXPECT_EQ(done.error(),
                      "The disc image is damaged: files/d/1.bin and 2 more files do not match the disc's own checksums.");
            EXPECT_EQ(notes, expected);
            EXPECT_EQ(fs::file_size(out / "files/d/4.bin"), four.files[3].size);
        }
    }
}

// The tree's order is not the data's: a/early.bin comes first in the tree but lies after
// b/late.bin, in the group where b/late.bin ends. A WIA can only tell that the group is damaged,
// so the damage at the end of b/late.bin names both files, the one whose read comes back to the
// group after it was rebuilt too.
TEST_F(HashCheck, RebuiltGroupJudgesTheReadsThatComeBackToIt) {
    ib::ImagePlan crossed;
    crossed.files = {{"b/late.bin", 3000000, 31, {}}, {"a/early.bin", 1000000, 32, {}}};
    const auto content = ib::FilesystemImage::build(crossed, ib::Console::Wii);
    ASSERT_TRUE(content) << content.error();
    const std::uint64_t late_end = content->file_offsets()[0] + crossed.files[0].size;
    ASSERT_EQ((late_end - 1) / group_bytes, content->file_offsets()[1] / group_bytes);
    ASSERT_TRUE(ib::write_wii_image(crossed, temp / "crossed.iso"));
    run_tool("/usr/games/dolphin-tool", {"convert", "-i", path_text(temp / "crossed.iso"), "-o",
                                         path_text(temp / "crossed.wia"), "-f", "wia", "-c", "none", "-b", "2097152"});
    std::array<std::uint8_t, 64> needle{};
    ib::generated_bytes(crossed.files[0].seed, crossed.files[0].size - 1000, needle);
    flip_byte(temp / "crossed.wia", find_bytes(temp / "crossed.wia", needle));
    auto done = extract(temp / "crossed.wia", temp / "out");
    ASSERT_FALSE(done.result);
    EXPECT_EQ(done.notes, (std::vector<std::string>{"Does not match the disc's own checksums: files/a/early.bin",
                                                    "Does not match the disc's own checksums: files/b/late.bin"}));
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
// disc's own as exceptions, and the rebuilt tree must use them. NFS stores the hash blocks. The
// stale clusters share a group with the end of c/last.bin, so that reading file data needs the
// exceptions; in the RVZ of 4 MiB chunks that group's exception list lies behind another's.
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
    for (const auto& [name, chunk] : {std::pair{"small-chunks.rvz", "32768"}, std::pair{"large-chunks.rvz", "4194304"}}) {
        run_tool("/usr/games/dolphin-tool", {"convert", "-i", path_text(temp / "stale.iso"), "-o", path_text(temp / name),
                                             "-f", "rvz", "-c", "none", "-b", chunk});
        images.push_back(temp / name);
    }

    // The group that holds the end of c/last.bin carries exceptions, in every chunk size.
    const auto content = ib::FilesystemImage::build(stale, ib::Console::Wii);
    ASSERT_TRUE(content) << content.error();
    const std::uint64_t file_end = content->file_offsets()[2] + stale.files[2].size;
    {
        auto file = disc::wia::WiaFile::open(images.back());
        ASSERT_TRUE(file) << file.error();
        auto layout = disc::wia::read_layout(*file);
        ASSERT_TRUE(layout) << layout.error();
        ASSERT_EQ(layout->partition_chunk_size, 2 * group_bytes);
        ASSERT_EQ(layout->partitions.size(), 1u);
        const disc::wia::PartitionLayout& partition = layout->partitions[0];
        bool behind_another = false;
        for (std::size_t i = 0; i < partition.region_count; ++i) {
            const disc::wia::PartitionRegion& region = partition.regions[i];
            if (file_end - 1 < region.begin || file_end - 1 >= region.end) continue;
            behind_another = (file_end - 1 - region.begin) % layout->partition_chunk_size >= group_bytes;
        }
        ASSERT_TRUE(behind_another) << "c/last.bin ends in the first group of its 4 MiB chunk";
    }
    for (const fs::path& image : {images[images.size() - 3], images[images.size() - 2], images.back()}) {
        SCOPED_TRACE(path_text(image));
        auto reader = disc::open_disc_image(image);
        ASSERT_TRUE(reader) << reader.error();
        ASSERT_FALSE((*reader)->stores_hash_blocks());
        auto exceptions = (*reader)->hash_exceptions(info->partition_offset, (file_end - 1) / group_bytes);
        ASSERT_TRUE(exceptions) << exceptions.error();
        EXPECT_FALSE(exceptions->empty()) << "no stale cluster beside the file data";
    }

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

// A flipped byte in a system file's cluster names that file: the apploader's own bytes, and the
// padding after the FST in its last 1 KiB block (so that the FST still reads and the extraction
// goes on). Many files make the FST span blocks of its own, apart from main.dol's.
TEST_F(HashCheck, DamagedSystemFilesAreNamed) {
    ib::ImagePlan many;
    for (int i = 0; i < 150; ++i)
        many.files.push_back({fmt::format("many/file-{:03}.bin", i), 1000, static_cast<std::uint64_t>(100 + i), {}});
    auto content = ib::FilesystemImage::build(many, ib::Console::Wii);
    ASSERT_TRUE(content) << content.error();
    auto written = ib::write_wii_image(many, temp / "many.iso");
    ASSERT_TRUE(written) << written.error();
    const std::uint64_t apploader_end = 0x2440 + content->apploader().size();
    const std::uint64_t fst_end = content->fst_offset() + content->fst_bin().size();
    const std::uint64_t after_fst = (fst_end + 15) / 16 * 16 + 8;
    struct Row {
        std::string name;
        std::uint64_t at;  // user data offset; the encrypted image garbles its 16-byte block
    };
    const Row rows[] = {{"sys/apploader.img", 0x3000}, {"sys/fst.bin", after_fst}};
    // Each byte lies in a block that no other file is read from.
    ASSERT_LT(0x2800u, rows[0].at);
    ASSERT_LT(rows[0].at + 32, apploader_end);
    ASSERT_GT((fst_end - 1) / 0x400, (content->dol_offset() + content->main_dol().size()) / 0x400);
    ASSERT_EQ(after_fst / 0x400 + 1, (after_fst + 24) / 0x400 + 1) << "too little room after the FST";
    ASSERT_EQ(after_fst / 0x400, (fst_end - 1) / 0x400);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path image = temp / (row.name.substr(4) + ".iso");
        fs::copy_file(temp / "many.iso", image);
        flip_byte(image, written->partition_offset + written->data_offset + row.at / user_cluster * 0x8000 + 0x400 +
                             row.at % user_cluster);
        auto done = extract(image, temp / (row.name.substr(4) + ".out"));
        ASSERT_FALSE(done.result);
        EXPECT_EQ(done.result.error(),
                  "The disc image is damaged: " + row.name + " does not match the disc's own checksums.");
        EXPECT_EQ(done.notes, std::vector<std::string>{"Does not match the disc's own checksums: " + row.name});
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
