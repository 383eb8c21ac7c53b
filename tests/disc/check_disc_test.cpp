// Identification and verdicts, through check_disc and through the real launcher's check-disc.
#include <gtest/gtest.h>

#include <fstream>

#include "disc/check_disc.h"
#include "disc/disc_report.h"
#include "disc_images.h"
#include "support/run_program.h"
#include "util/path_text.h"
#include "util/sha256.h"

namespace palmshore::testing {
namespace {

namespace fs = std::filesystem;
using disc::DiscVerdict;

// Reads the whole file into one string before hashing, so it suits only small fixtures such as the
// main.dol below.
std::string file_sha256(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Sha256 sha;
    sha.update(std::span<const char>(bytes.data(), bytes.size()));
    return sha.finish_hex();
}

// known_spec builds this same fixture into known.iso, so the table's digest matches that image's
// main.dol. modified.iso is built without the fixture, which gives it the ModifiedDol verdict
// below.
const std::string known_digest = file_sha256(PALMSHORE_DISC_FIXTURES "/known_main.dol");
// A single-entry table is passed both to check_disc and to verdict_text. Its region text is why
// "Europe (PAL)" appears inside the expected verdict strings.
const disc::KnownDisc test_table[] = {{"RTQP4K", "Marooned Isle", "Europe (PAL)", known_digest}};

// Each row pairs a built image with its verdict, whether the report points at a table entry, and
// the exact user-facing sentence. All four images are plain ISOs, so the format is always "ISO".
TEST(CheckDisc, VerdictsAgainstATable) {
    struct Row {
        fs::path image;
        DiscVerdict verdict;
        bool known;
        std::string text;
    };
    const Row rows[] = {
        {known_wii_iso(), DiscVerdict::Supported, true, "Marooned Isle \u2014 Europe (PAL). The game executable matches."},
        {modified_wii_iso(), DiscVerdict::ModifiedDol, true,
         "This is Marooned Isle (Europe (PAL)), but its game executable (main.dol) is not a version this release "
         "knows. The dump may be modified or damaged; dump your disc again (Dolphin: right-click the game > "
         "Properties > Verify), or use an unmodified image."},
        {other_wii_iso(), DiscVerdict::OtherGame, false,
         "This disc is RZZE01 (Other Game). This release supports: RTQP4K (Europe (PAL)). Use a dump of your own "
         "disc of a supported version."},
        {gamecube_iso(), DiscVerdict::NotWii, false, "This image is not a Wii disc."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(path_text(row.image));
        auto report = disc::check_disc(row.image, test_table);
        // ASSERT rather than EXPECT, because the field checks below dereference the report and
        // would be meaningless on an error.
        ASSERT_TRUE(report) << report.error();
        EXPECT_EQ(report->verdict, row.verdict);
        // known is still set for the modified disc, since its id matches the entry even though its
        // digest does not.
        EXPECT_EQ(report->known != nullptr, row.known);
        EXPECT_EQ(disc::verdict_text(*report, test_table), row.text);
        EXPECT_EQ(report->image, row.image);
        EXPECT_EQ(report->format, "ISO");
    }
}

TEST(CheckDisc, ReportFieldsOfWiiAndGameCubeDiscs) {
    // other.iso is known_spec with only the id, title and revision changed, so it keeps the
    // fixture main.dol and its digest.
    auto other = disc::check_disc(other_wii_iso(), test_table);
    ASSERT_TRUE(other) << other.error();
    EXPECT_EQ(other->game_id, "RZZE01");
    EXPECT_EQ(other->title, "Other Game");
    EXPECT_EQ(other->revision, 2);
    // A disc of another game still carries its digest and counts.
    EXPECT_EQ(other->main_dol_sha256, known_digest);
    EXPECT_EQ(other->file_count, 6u);  // directories are not counted
    // The six sizes from known_spec add up to 100 + 0 + 70000 + 1234 + 3145745 + 4096 = 3221175.
    // The zero-length empty.bin is among the six files counted.
    EXPECT_EQ(other->data_bytes, 100u + 0 + 70000 + 1234 + 3 * 1024 * 1024 + 17 + 4096);

    // The GameCube image gets an empty digest and zero counts, so neither is filled in for a
    // non-Wii disc.
    auto cube = disc::check_disc(gamecube_iso(), test_table);
    ASSERT_TRUE(cube) << cube.error();
    EXPECT_EQ(cube->game_id, "GPSP4K");
    EXPECT_EQ(cube->title, "Cube Game");
    EXPECT_EQ(cube->main_dol_sha256, "");
    EXPECT_EQ(cube->file_count, 0u);
    EXPECT_EQ(cube->data_bytes, 0u);
}

// The outer header's id and title are shown as they are, or "[invalid]".
TEST(CheckDisc, InvalidIdAndTitleText) {
    // Each row patches bytes into a freshly written flat image. Offset 0x20 is where
    // write_flat_image puts the title, and 0x00 is where the id goes.
    struct Row {
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
        std::string game_id, title;
    };
    // 64 non-zero bytes, so the title field never finds its terminating zero.
    std::vector<std::uint8_t> no_zero(64, 'A');
    const Row rows[] = {
        {0x20, no_zero, "RTQP4K", "[invalid]"},                       // title without a zero byte
        {0x20, {0xC3, 0x28, 0}, "RTQP4K", "[invalid]"},               // title not UTF-8
        {0x20, {'I', 0xC3, 0xB1, 'o', 0}, "RTQP4K", "I\xC3\xB1o"},    // UTF-8 title kept
        {0x00, {0xFF}, "[invalid]", "Flat Test"},                      // id not UTF-8: never known
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        fs::path image = image_folder() / "patched.iso";
        // The image is rewritten for every row, so one row's patch never carries over into the
        // next.
        write_flat_image(image, {{0, "a.bin", 10}});
        // Opening with in|out overwrites the bytes in place without truncating the image.
        std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(row.offset));
        file.write(reinterpret_cast<const char*>(row.bytes.data()), static_cast<std::streamsize>(row.bytes.size()));
        file.close();
        auto report = disc::check_disc(image, test_table);
        ASSERT_TRUE(report) << report.error();
        EXPECT_EQ(report->game_id, row.game_id);
        EXPECT_EQ(report->title, row.title);
        // An id that cannot be shown cannot match any table entry, so such a disc is judged
        // another game.
        if (row.game_id == "[invalid]") EXPECT_EQ(report->verdict, DiscVerdict::OtherGame);
    }
}

TEST(CheckDisc, ReportText) {
    disc::DiscReport report;
    report.verdict = DiscVerdict::NotWii;
    report.image = "some/disc.iso";
    report.format = "GCZ";
    report.game_id = "GPSP4K";
    report.title = "Cube";
    report.revision = 3;
    report.data_bytes = 1'500'000'000;
    report.file_count = 12;
    // 1,500,000,000 bytes / 2^30 = 1.397, printed as "1.4 GB", so sizes use binary units. 1.26 s
    // rounds to "1.3 s". main.dol stays blank because no digest was set.
    EXPECT_EQ(disc::disc_report_text(report, 1.26),
              "image:        some/disc.iso\n"
              "format:       GCZ\n"
              "game id:      GPSP4K\n"
              "title:        Cube\n"
              "revision:     3\n"
              "main.dol:     \n"
              "game data:    12 files, 1.4 GB\n"
              "checked in:   1.3 s\n"
              "verdict:      This image is not a Wii disc.\n");
}

// This build's own table: a development build has no digest, so the known disc is "modified".
TEST(CheckDiscCommand, UnsupportedDiscPrintsTheReportThenFails) {
    struct Row {
        fs::path image;
        std::string format, verdict;
    };
    // The CISO row shows that the printed format follows the container, not the disc inside it.
    const Row rows[] = {
        {gamecube_iso(), "ISO", "This image is not a Wii disc."},
        {in_container(gamecube_iso(), "ciso"), "CISO", "This image is not a Wii disc."},
        {other_wii_iso(), "ISO", "This disc is RZZE01 (Other Game)."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(path_text(row.image));
        ProgramRun run = run_launcher({"check-disc", path_text(row.image)});
        // On an unsupported disc the full report still goes to stdout, while stderr gets one fixed
        // error line and the exit status is 1.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "error: unsupported disc\n");
        EXPECT_TRUE(run.out.starts_with("image:        " + path_text(row.image) + "\nformat:       " + row.format +
                                        "\n"))
            << run.out;
        // Only the first sentence of the other-game verdict is matched, since the rest lists what
        // this build supports.
        EXPECT_NE(run.out.find("\nverdict:      " + row.verdict), std::string::npos) << run.out;
        EXPECT_TRUE(run.out.ends_with("\n"));
    }
}

TEST(CheckDiscCommand, ReleaseWithTheDigestSupportsTheDisc) {
    // This launcher judges known.iso Supported, so its table must hold known_digest.
    ProgramRun run = run_program(PALMSHORE_KNOWN_DISC_LAUNCHER, {"check-disc", path_text(known_wii_iso())});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("main.dol:     " + known_digest + "\n"), std::string::npos) << run.out;
    // 3221175 bytes is 3.07 MiB, shown as "3.1 MB".
    EXPECT_NE(run.out.find("game data:    6 files, 3.1 MB\n"), std::string::npos) << run.out;
    EXPECT_TRUE(run.out.ends_with("verdict:      Marooned Isle \u2014 Europe (PAL). The game executable matches.\n"))
        << run.out;

    ProgramRun modified = run_program(PALMSHORE_KNOWN_DISC_LAUNCHER, {"check-disc", path_text(modified_wii_iso())});
    EXPECT_EQ(modified.status, 1);
    EXPECT_EQ(modified.err, "error: unsupported disc\n");
}

TEST(CheckDiscCommand, MissingImageIsAnError) {
    // A file that cannot be opened fails before any report is built, so stdout stays empty.
    ProgramRun run = run_launcher({"check-disc", path_text(image_folder() / "missing.iso")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("error: Cannot read the disc image: Cannot open ")) << run.err;
}

}  // namespace
}  // namespace palmshore::testing
