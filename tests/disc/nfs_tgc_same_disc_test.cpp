// One disc, three containers: the Wii ISO and its NFS form must give the same check-disc report
// (only the format differs) and extract to identical trees, which also match what wit extracts
// from the ISO; a TGC must report the same identity as the GameCube image it wraps.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "disc/check_disc.h"
#include "disc/disc_image.h"
#include "disc/extract.h"
#include "disc_image_builder/filesystem_image.h"
#include "disc_image_builder/gamecube_image.h"
#include "disc_image_builder/nfs_image.h"
#include "disc_image_builder/tgc_image.h"
#include "disc_image_builder/wii_image.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "util/sha256.h"

namespace palmshore::disc {
namespace {

namespace ib = palmshore::image_builder;
using palmshore::testing::TempDir;

// Relative path -> content of every file under `root` (small trees only).
std::map<std::string, std::string> tree(const std::filesystem::path& root) {
    // Maps each path under root, always with '/' separators, to the file's content. Directories
    // become entries ending in "/" with empty content, so an extra or missing empty folder also
    // makes two trees unequal.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto relative = entry.path().lexically_relative(root).generic_string();
        if (entry.is_directory()) {
            files[relative + "/"] = "";
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        files[relative] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// Keeps the entries whose path begins with prefix; for "files/" that includes the folder entry
// "files/" itself.
std::map<std::string, std::string> under(const std::map<std::string, std::string>& files, const std::string& prefix) {
    std::map<std::string, std::string> part;
    for (const auto& [path, content] : files)
        if (path.starts_with(prefix)) part[path] = content;
    return part;
}

TEST(NfsAndTgcImages, NfsChecksAndExtractsLikeTheIsoOfTheSameDisc) {
    TempDir temp;
    ib::ImagePlan spec;
    spec.game_id = "RZZP01";
    spec.title = "Other Game";
    spec.revision = 2;
    spec.padding = ib::Padding::Junk;
    spec.files = ib::generated_tree(30, 0, 200000, 9);
    // A deeply nested file checks that the extractors create every intermediate folder.
    spec.files.push_back({"deep/a/b/c/d/leaf.bin", 77, 99, {}});
    ASSERT_TRUE(ib::write_wii_image(spec, temp / "disc.iso"));
    auto nfs = ib::write_nfs(spec, temp / "title", ib::default_nfs_key(spec));
    ASSERT_TRUE(nfs) << nfs.error();

    auto iso_report = check_disc(temp / "disc.iso");
    ASSERT_TRUE(iso_report) << iso_report.error();
    auto nfs_report = check_disc(nfs->parts.front());
    ASSERT_TRUE(nfs_report) << nfs_report.error();
    EXPECT_EQ(iso_report->format, "ISO");
    EXPECT_EQ(nfs_report->format, "NFS");
    EXPECT_EQ(nfs_report->verdict, DiscVerdict::OtherGame);
    EXPECT_EQ(nfs_report->game_id, "RZZP01");
    EXPECT_EQ(nfs_report->title, "Other Game");
    EXPECT_EQ(nfs_report->revision, 2);
    EXPECT_EQ(nfs_report->verdict, iso_report->verdict);
    // The main.dol hash, data size and file count must match between the two containers, not just
    // the identity fields.
    EXPECT_EQ(nfs_report->main_dol_sha256, iso_report->main_dol_sha256);
    EXPECT_EQ(nfs_report->data_bytes, iso_report->data_bytes);
    EXPECT_EQ(nfs_report->file_count, iso_report->file_count);
    EXPECT_EQ(nfs_report->file_count, spec.files.size());
    auto content = ib::FilesystemImage::build(spec, ib::Console::Wii);
    ASSERT_TRUE(content);
    // The builder's own main.dol ties the reported hash to what was written, not only to the ISO's
    // report.
    EXPECT_EQ(nfs_report->main_dol_sha256, sha256_hex(content->main_dol()));

    // The flag is never set, and the progress callback ignores its two counts.
    CancelFlag cancel{false};
    auto ignore = [](std::uint64_t, std::uint64_t) {};
    ASSERT_TRUE(extract_game_data(temp / "disc.iso", temp / "from-iso", ignore, cancel));
    auto extracted = extract_game_data(nfs->parts.front(), temp / "from-nfs", ignore, cancel);
    ASSERT_TRUE(extracted) << extracted.error();
    const auto iso_tree = tree(temp / "from-iso");
    const auto nfs_tree = tree(temp / "from-nfs");
    // Comparing with == inside EXPECT_TRUE keeps a failure from printing both whole maps of file
    // contents.
    EXPECT_TRUE(iso_tree == nfs_tree);
    EXPECT_EQ(nfs_tree.count("files/deep/a/b/c/d/leaf.bin"), 1u);

    // wit's own reading of the ISO: hashes and fake signatures accepted, the same files and
    // system files.
    auto verify = palmshore::testing::run_program("/usr/bin/wit", {"verify", (temp / "disc.iso").string()});
    // An exit status of 0 together with "+OK" is how the test reads wit's verify result as
    // accepting the ISO.
    EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
    EXPECT_NE(verify.out.find("+OK"), std::string::npos) << verify.out;
    auto wit = palmshore::testing::run_program("/usr/bin/wit", {"extract", "-q", (temp / "disc.iso").string(),
                                                                (temp / "wit").string()});
    ASSERT_EQ(wit.status, 0) << wit.err;
    const auto wit_tree = tree(temp / "wit");
    // Only the files/ subtree is compared whole; the system files named below are compared one by
    // one, and the rest of the two trees are left uncompared.
    EXPECT_TRUE(under(wit_tree, "files/") == under(nfs_tree, "files/"));
    for (const char* name : {"sys/boot.bin", "sys/bi2.bin", "sys/apploader.img", "sys/fst.bin", "sys/main.dol",
                             "ticket.bin", "tmd.bin", "cert.bin", "h3.bin"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(nfs_tree.count(name), 1u);
        // at() throws if wit did not write the file, which also fails the test.
        EXPECT_TRUE(wit_tree.at(name) == nfs_tree.at(name));
    }
}

TEST(NfsAndTgcImages, TgcReportsTheIdentityOfTheGameCubeImage) {
    TempDir temp;
    ib::ImagePlan spec;
    spec.game_id = "GPSE01";
    spec.title = "Palm Demo";
    spec.revision = 1;
    ASSERT_TRUE(ib::write_gamecube_image(spec, temp / "game.iso"));
    ASSERT_TRUE(ib::write_tgc(spec, temp / "demo.tgc"));
    auto iso_report = check_disc(temp / "game.iso");
    ASSERT_TRUE(iso_report) << iso_report.error();
    auto tgc_report = check_disc(temp / "demo.tgc");
    ASSERT_TRUE(tgc_report) << tgc_report.error();
    EXPECT_EQ(tgc_report->format, "TGC");
    // A GameCube disc inside a TGC is reported as not a Wii disc, with the identity read from the
    // wrapped image.
    EXPECT_EQ(tgc_report->verdict, DiscVerdict::NotWii);
    EXPECT_EQ(tgc_report->game_id, "GPSE01");
    EXPECT_EQ(tgc_report->title, "Palm Demo");
    EXPECT_EQ(tgc_report->revision, 1);
    EXPECT_EQ(tgc_report->game_id, iso_report->game_id);
    EXPECT_EQ(verdict_text(*tgc_report), "This image is not a Wii disc.");
}

TEST(NfsAndTgcImages, TheLauncherReportsAnNfsImage) {
    TempDir temp;
    ib::ImagePlan spec;
    spec.game_id = "RZZP01";
    spec.title = "Other Game";
    auto nfs = ib::write_nfs(spec, temp / "title", ib::default_nfs_key(spec));
    ASSERT_TRUE(nfs) << nfs.error();
    auto run = palmshore::testing::run_launcher({"check-disc", nfs->parts.front().string()});
    // Exit status 1 with "unsupported disc" even though the report is printed: the image is read,
    // but the disc is not one the launcher accepts.
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.out.find("format:       NFS\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("game id:      RZZP01\n"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("unsupported disc"), std::string::npos) << run.err;

    // However the image is named, the key is looked for beside the title's own folders.
    const auto title = temp / "title";
    // Each image path is relative to its working folder, and every one resolves to the same first
    // part, including forms with "." and ".." components.
    const std::pair<std::filesystem::path, std::string> named[] = {
        {title / "content", "hif_000000.nfs"},
        {title / "content", "./hif_000000.nfs"},
        {title, "content/./hif_000000.nfs"},
        {title / "code", "../content/hif_000000.nfs"},
    };
    for (const auto& [folder, image] : named) {
        SCOPED_TRACE(image);
        // The launcher must find htk.bin from the resolved location, not from the literal relative
        // text it was given.
        auto relative = palmshore::testing::run_launcher({"check-disc", image}, {.working_folder = folder});
        EXPECT_EQ(relative.status, 1);
        EXPECT_NE(relative.out.find("format:       NFS\n"), std::string::npos) << relative.err;
        EXPECT_EQ(relative.err, "error: unsupported disc\n");
    }

    // With the key gone, opening fails and the reader's message is passed through after the
    // launcher's own prefix.
    std::filesystem::remove(nfs->key_file);
    auto missing = palmshore::testing::run_launcher({"check-disc", nfs->parts.front().string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("error: Cannot read the disc image: NFS key file htk.bin not found"), std::string::npos)
        << missing.err;
}

// Converted retail titles may leave out the disc's last cluster although the partition header
// declares it; what is not stored reads as zeros, so the disc checks and extracts as the ISO does.
TEST(NfsAndTgcImages, NfsWhoseStoredBlocksEndBeforeThePartitionIsRead) {
    TempDir temp;
    ib::ImagePlan spec;
    spec.files = ib::generated_tree(12, 0, 100000, 4);
    auto wii = ib::write_wii_image(spec, temp / "disc.iso");
    ASSERT_TRUE(wii) << wii.error();
    auto nfs = ib::write_nfs(spec, temp / "title", ib::default_nfs_key(spec), 1);
    ASSERT_TRUE(nfs) << nfs.error();
    auto reader = open_disc_image(nfs->parts.front());
    ASSERT_TRUE(reader) << reader.error();
    // Confirms the stored blocks end before the partition's declared data end, so the reads below
    // really do reach unstored bytes.
    ASSERT_LT((*reader)->disc_size(), wii->partition_offset + wii->data_offset + wii->data_size);

    auto check = palmshore::testing::run_launcher({"check-disc", nfs->parts.front().string()});
    EXPECT_NE(check.out.find("format:       NFS\n"), std::string::npos) << check.err;
    EXPECT_EQ(check.err, "error: unsupported disc\n");

    // Extraction succeeds even though check-disc refuses the disc, and the tree it writes must
    // equal the ISO's extraction exactly.
    auto extract = palmshore::testing::run_launcher({"extract", nfs->parts.front().string(), (temp / "nfs").string()});
    ASSERT_EQ(extract.status, 0) << extract.err;
    CancelFlag cancel{false};
    ASSERT_TRUE(extract_game_data(temp / "disc.iso", temp / "iso", {}, cancel));
    EXPECT_TRUE(tree(temp / "nfs") == tree(temp / "iso"));
}

}  // namespace
}  // namespace palmshore::disc
