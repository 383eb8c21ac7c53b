// Faults met on the way, one after another in one home: each ends the install with its stage,
// its message and the stage's hint (a damaged dump its own), leaves the installed game whole,
// and the next install succeeds once the cause is gone.
#include <gtest/gtest.h>

#include <functional>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "disc/check_disc.h"
#include "disc/extract.h"
#include "disc/fst.h"
#include "disc/game_partition.h"
#include "disc_image_builder/wii_image.h"
#include "pipeline/stage.h"
#include "util/sha256.h"

#include "install_test_support.h"
#include "pinned_folder.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;
namespace fixture = testing::pipeline_fixture;
using testing::describe;
using testing::stage_names;

// Hex SHA-256 of the whole file's bytes; it shows whether a failed install left the installed
// executable unchanged.
std::string file_digest(const fs::path& path) {
    const std::string bytes = testing::read_text(path);
    return sha256_hex(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// A copy of a plain Wii image with one byte flipped in the middle of its largest file's data.
void write_damaged_copy(const fs::path& image, const fs::path& copy) {
    auto opened = disc::open_image(image);
    ASSERT_TRUE(opened) << opened.error();
    auto game = disc::open_game_partition(*opened);
    ASSERT_TRUE(game) << game.error();
    auto fst = disc::Fst::parse(game->files.fst);
    ASSERT_TRUE(fst) << fst.error();
    disc::FstNode largest{};
    // Starts at node 1 because node 0 of an FST is the root directory. Only a strictly larger
    // length replaces the current pick, so among files of equal size the first one wins.
    for (std::uint32_t i = 1; i < fst->node_count(); ++i)
        if (!fst->node(i).is_directory() && fst->node(i).length > largest.length) largest = fst->node(i);
    // FST offsets in a Wii partition are stored divided by 4, hence the shift. at is the
    // partition-data byte halfway through the largest file.
    const std::uint64_t at = (std::uint64_t{largest.data_offset} << 2) + largest.length / 2;
    const auto& header = game->partition.header();
    // Each 0x8000-byte cluster holds 0x400 bytes of hashes and then 0x7C00 bytes of data. For
    // example, at = 0x10000 gives cluster 2 with remainder 0x800, so the offset is 2 × 0x8000 +
    // 0x400 + 0x800 = 0x10C00 past the partition's data start. The flipped byte then disagrees
    // with the disc's own checksums.
    const std::uint64_t disc_offset = header.offset + header.data_offset + at / 0x7C00 * 0x8000 + 0x400 + at % 0x7C00;
    fs::copy_file(image, copy, fs::copy_options::overwrite_existing);
    testing::flip_byte(copy, disc_offset);
}

class InstallFailure : public ::testing::Test {
protected:
    testing::TempDir dir;
    testing::InstallHome home{dir};
};

TEST_F(InstallFailure, AHomeThatCannotBeCreatedStopsBeforeAnything) {
    // A regular file where a folder should be makes creating dir/file/home fail with ENOTDIR.
    testing::write_text(dir / "file", "");
    auto run = testing::run_program(fixture::launcher(), {"--home", (dir / "file/home").string(), "install",
                                                          home.image.string()},
                                    home.options());
    EXPECT_EQ(run.status, 1);
    // The failure is reported as the first stage's, with that stage's hint, and nothing else is
    // written to stderr.
    EXPECT_EQ(run.err, fmt::format("error: {} failed: Cannot create {}: Not a directory\n{}\n", stage_names[0],
                                   (dir / "file/home").string(), stage_hint(Stage::Toolchain)));
}

// The rows run in order against one home, and each row's cause and remove may leave state that
// later rows inherit, such as options, extra and home.image.
TEST_F(InstallFailure, EachFaultEndsInItsStageAndTheNextRunSucceedsOnceItIsGone) {
    auto first = home.install();
    ASSERT_EQ(first.status, 0) << describe(first);
    std::string game_digest = file_digest(home.game() / "PalmshoreNative.exe");
    const fs::path package_image = home.image;

    // A disc of the same game whose main.dol is not the known one.
    const fs::path modified = dir / "modified.iso";
    image_builder::ImagePlan plan;
    // A different seed gives a different main.dol. The known disc is pinned to the fixture's
    // digest, so check_disc must return ModifiedDol, and the row expects the text produced from
    // this same report.
    plan.dol_seed = 77;
    ASSERT_TRUE(image_builder::write_wii_image(plan, modified));
    disc::KnownDisc known = disc::known_discs()[0];
    const std::string known_digest = fixture::main_dol_sha256();
    known.main_dol_sha256 = known_digest;
    auto modified_report = disc::check_disc(modified, std::span(&known, 1));
    ASSERT_TRUE(modified_report);
    ASSERT_EQ(modified_report->verdict, disc::DiscVerdict::ModifiedDol);

    const fs::path damaged = dir / "damaged.iso";
    write_damaged_copy(package_image, damaged);
    const fs::path state_file = home.path / "launcher-state.json";
    // Filled by the damaged-dump row's cause and compared in that row's remove.
    std::string state_before;

    // A checkout whose project manifest lost a line the launcher rewrites.
    const fs::path checkout = dir / "checkout";
    fs::copy(fixture::source_package_folder(), checkout, fs::copy_options::recursive);
    const fs::path manifest = checkout / "projects/lagoon/manifest.yml";
    const std::string manifest_text = testing::read_text(manifest);

    std::unique_ptr<testing::PinnedFolder> pinned;
    std::vector<std::string> extra;
    // Shared by every install below, so a row's cause changes the options of its failing run and
    // of the retry, until its remove undoes the change.
    testing::BackgroundOptions options = home.background_options();
    // An unclosed table header for the TOML row, and bytes that are not UTF-8 for the other config
    // row.
    const std::string config_text_bad = "[paths\ndvd_root = 1\n";
    const std::string config_bytes_bad = "dvd_root = \"\xFF\xFE\"\n";

    struct Row {
        const char* fault;
        std::function<void()> cause;
        Stage stage;
        std::function<std::string()> message;  // the whole message, or its start ending in ": "
        std::function<void()> remove;
    };
    const std::vector<Row> rows{
        {"the game runs from its folder",
         [&] { pinned = std::make_unique<testing::PinnedFolder>(home.game()); },
         Stage::Install,
         [&] {
             return fmt::format("Cannot move {} aside (is the game or a file in it still open?): Operation not "
                                "permitted",
                                home.game().string());
         },
         [&] { pinned.reset(); }},
        {"Config.toml is not TOML", [&] { testing::write_text(home.config(), config_text_bad); }, Stage::Install,
         [&] { return fmt::format("{} is not valid TOML, so it was left unchanged: ", home.config().string()); },
         [&] {
             // The launcher must have left the bad config byte for byte as it was; deleting it
             // lets the retry succeed.
             EXPECT_EQ(testing::read_text(home.config()), config_text_bad);
             fs::remove(home.config());
         }},
        {"Config.toml is not UTF-8", [&] { testing::write_text(home.config(), config_bytes_bad); }, Stage::Install,
         [&] { return fmt::format("Cannot read {}: ", home.config().string()); },
         [&] {
             EXPECT_EQ(testing::read_text(home.config()), config_bytes_bad);
             fs::remove(home.config());
         }},
        {"the compiler fails",
         [&] { testing::write_text(home.path / "source/runtime/src/broken.cpp", "this is not C++\n"); }, Stage::Build,
         [] { return std::string("cmake.exe failed (exit code 1)."); },
         [&] { fs::remove(home.path / "source/runtime/src/broken.cpp"); }},
        {"the translator fails",
         [&] {
             // Deleting shards.cmake makes the translate stage run again, so the fixture dotnet is
             // reached and fails.
             fs::remove(home.generated() / "build_shards/shards.cmake");
             options.program.env["PALMSHORE_FIXTURE_DOTNET_FAIL"] = "translate-recursive";
         },
         Stage::Translate, [] { return std::string("dotnet failed (exit code 3)."); },
         [&] { options.program.env.erase("PALMSHORE_FIXTURE_DOTNET_FAIL"); }},
        {"the disc is not a supported one", [&] { home.image = modified; }, Stage::Extract,
         [&] { return disc::verdict_text(*modified_report, std::span(&known, 1)); },
         [&] { home.image = package_image; }},
        {"the dump is damaged",
         [&] {
             home.image = damaged;
             state_before = testing::read_text(state_file);
         },
         Stage::Extract, [] { return std::string(disc::damaged_disc_message); },
         [&] {
             // The earlier disc folder and its record stay as they were.
             EXPECT_EQ(testing::read_text(state_file), state_before);
             EXPECT_EQ(file_digest(home.disc() / "sys/main.dol"), fixture::main_dol_sha256());
             home.image = package_image;
         }},
        {"the disk fills up during the extraction",
         [&] {
             // Moving the image's mtime changes the extract fingerprint, which forces a new
             // extraction into the staging folder.
             fs::last_write_time(home.image, fs::last_write_time(home.image) + std::chrono::seconds(5));
             // Caps the size of file the launcher may write at 16 KiB, so one of the extracted
             // files fails partway through.
             options.max_file_size = 16 * 1024;
         },
         Stage::Extract,
         [&] { return fmt::format("Cannot write {}/", (home.path / "disc" / (fixture::game_id() + ".staging")).string()); },
         [&] {
             options.max_file_size.reset();
             // The previous disc folder must still be complete after the failed extraction.
             EXPECT_TRUE(fs::is_regular_file(home.disc() / "sys/fst.bin"));
             EXPECT_EQ(file_digest(home.disc() / "sys/main.dol"), fixture::main_dol_sha256());
         }},
        {"the home is read-only", [&] { pinned = std::make_unique<testing::PinnedFolder>(home.path); },
         Stage::Toolchain,
         [&] { return fmt::format("Cannot write {}: ", (home.path / "launcher-state.json.tmp").string()); },
         [&] { pinned.reset(); }},
        // Last: the fixed checkout stays the source of the final run, which therefore also moves the
        // build from the package to the checkout.
        {"the source lacks a manifest line",
         [&] {
             // The checkout stays in use for this row's retry and for the final play, since extra
             // is never cleared.
             extra = {"--workspace", checkout.string()};
             std::string text = manifest_text;
             const auto at = text.find("base_manifest:");
             ASSERT_NE(at, std::string::npos);
             // Erases from "base_manifest:" up to and including its newline, which removes the
             // whole line.
             text.erase(at, text.find('\n', at) + 1 - at);
             testing::write_text(manifest, text);
         },
         Stage::Translate,
         [] {
             return std::string("projects/lagoon/manifest.yml no longer has the expected workspace_root/output.root/"
                                "base_manifest lines; update pipeline::derived_manifest.");
         },
         [&] { testing::write_text(manifest, manifest_text); }},
    };

    // A pinned row stands for a folder that refuses to be renamed or written, which only an
    // immutable folder is (chattr +i: root, on a file system that has the flag). A read-only
    // parent, all a user can do, fails elsewhere, in another stage. Such rows are named as skipped.
    std::vector<std::string> skipped;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        row.cause();
        // PinnedFolder could not make the folder immutable here, so the row is recorded, the pin
        // is released, and neither the install nor the row's remove runs.
        if (pinned && !pinned->immutable()) {
            skipped.emplace_back(row.fault);
            pinned.reset();
            continue;
        }
        auto failed = home.install_in_background(options, extra).run->wait(testing::install_time_limit);
        EXPECT_EQ(failed.status, 1) << describe(failed);
        EXPECT_EQ(failed.out, "");
        const std::string name(stage_display_name(row.stage));
        const std::string head = fmt::format("error: {} failed: ", name);
        // rfind takes the last error line, which is the one that ends the run.
        const auto at = failed.err.rfind(head);
        ASSERT_NE(at, std::string::npos) << describe(failed);
        const std::string message = failed.err.substr(at + head.size());
        const std::string expected = row.message();
        // An expected text ending in ": " or "/" is a prefix of a message with a system-dependent
        // tail; any other expected text must equal the message's first line.
        if (expected.ends_with(": ") || expected.ends_with("/")) {
            EXPECT_EQ(message.substr(0, expected.size()), expected) << message;
        } else {
            EXPECT_EQ(message.substr(0, message.find('\n')), expected);
        }
        // The message must end with the hint that failure_hint picks for this stage and message,
        // which gives the damaged dump its own hint.
        EXPECT_TRUE(message.ends_with(fmt::format("\n{}\n", english(failure_hint(row.stage, message))))) << message;
        if (message.starts_with(disc::damaged_disc_message)) {
            EXPECT_NE(message.find("Dump the disc again"), std::string::npos) << message;
            EXPECT_NE(failed.err.find("Does not match the disc's own checksums: files/"), std::string::npos);
        }
        // The failing stage's header must be the last one printed, so no later stage started.
        EXPECT_EQ(testing::stage_headers(failed.err).back(), name);

        row.remove();
        EXPECT_EQ(testing::game_tree(home.game()), testing::complete_game_tree());
        // The failed run must not have touched the installed executable.
        EXPECT_EQ(file_digest(home.game() / "PalmshoreNative.exe"), game_digest);
        auto again = home.install_in_background(options, extra).run->wait(testing::install_time_limit);
        ASSERT_EQ(again.status, 0) << describe(again);
        // The retry may rebuild the game, so the digest is taken again for the next row's
        // comparison.
        game_digest = file_digest(home.game() / "PalmshoreNative.exe");
    }
    auto game = home.play();
    EXPECT_EQ(game.status, 0) << describe(game);
    EXPECT_NE(game.out.find(fmt::format("dvd_root: {} (disc data found)", home.disc().string())), std::string::npos)
        << game.out;
    // The skip comes after every other row has run and been checked, and it names the rows that
    // had no immutable folder.
    if (!skipped.empty())
        GTEST_SKIP() << "every other row ran; no immutable folder here for: " << fmt::format("{}", fmt::join(skipped, "; "));
}

}  // namespace
}  // namespace palmshore
