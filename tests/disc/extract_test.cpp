// Extraction: the same tree as wit's, the command's behaviour, progress, cancellation and the
// refusal of names that would leave the folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "disc/extract.h"
#include "disc_image_builder/wii_image.h"
#include "disc_images.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "util/path_text.h"

namespace palmshore::testing {
namespace {

namespace fs = std::filesystem;

// wit's extraction, without what only wit writes (its disc/ folder and its helper scripts).
std::vector<std::pair<std::string, std::string>> wit_tree(const fs::path& image, const fs::path& out) {
    run_tool(wit_program(), {"extract", "-q", "--overwrite", path_text(image), path_text(out)});
    auto tree = tree_digest(out);
    std::erase_if(tree, [](const auto& file) {
        return file.first.starts_with("disc/") || file.first.starts_with("setup.") || file.first == "align-files.txt";
    });
    return tree;
}

Status extract(const fs::path& image, const fs::path& dir) {
    CancelFlag cancel{false};
    return disc::extract_game_data(image, dir, {}, cancel);
}

TEST(Extract, SameTreeAsWitForEveryContainer) {
    TempDir temp;
    const auto expected = wit_tree(known_wii_iso(), temp / "wit");
    ASSERT_EQ(expected.size(), 6u + 5 + 4);  // files, sys/, signature files

    // The command on the plain image, as a user runs it.
    ProgramRun run = run_launcher({"extract", path_text(known_wii_iso()), path_text(temp / "iso")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("\r3.1 MB / 3.1 MB   \rextracted in ")) << run.err;
    EXPECT_TRUE(run.err.ends_with(" s -> " + path_text(temp / "iso") + "\n")) << run.err;
    EXPECT_EQ(tree_digest(temp / "iso"), expected);

    for (const std::string kind : {"wbfs", "ciso", "gcz", "wia", "dolphin-rvz"}) {
        SCOPED_TRACE(kind);
        fs::path out = temp / kind;
        auto done = extract(in_container(known_wii_iso(), kind), out);
        ASSERT_TRUE(done) << done.error();
        EXPECT_EQ(tree_digest(out), expected);
    }
    EXPECT_EQ(fs::file_size(temp / "iso" / "files" / "empty.bin"), 0u);
    EXPECT_TRUE(fs::is_regular_file(temp / "iso" / "files" / "maps" / "beach" / "deep" / "shell.bin"));
}

TEST(Extract, ExistingFolderIsRefusedAndUntouched) {
    TempDir temp;
    fs::path dir = temp / "out";
    write_text(dir / "mine.txt", "keep");
    ProgramRun run = run_launcher({"extract", path_text(known_wii_iso()), path_text(dir)});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "error: " + path_text(dir) + " already exists\n");
    EXPECT_EQ(tree_digest(dir).size(), 1u);
    EXPECT_EQ(read_text(dir / "mine.txt"), "keep");

    // A file in the way counts as well.
    ProgramRun on_file = run_launcher({"extract", path_text(known_wii_iso()), path_text(dir / "mine.txt")});
    EXPECT_EQ(on_file.status, 1);
    EXPECT_EQ(on_file.err, "error: " + path_text(dir / "mine.txt") + " already exists\n");
}

// Only an entry that is there (a link too, even a dangling one) "already exists"; a destination
// whose existence cannot be told is the system's reason, and an empty one is no destination.
TEST(Extract, DestinationThatCannotBeUsed) {
    TempDir temp;
    fs::create_symlink("nowhere", temp / "dangling");
    fs::create_symlink("loop", temp / "loop");
    fs::create_directories(temp / "locked");
    const std::string too_long(300, 'x');
    struct Row {
        std::string dir;
        std::string error;
    };
    std::vector<Row> rows = {
        {"", "extract needs an image path and a destination folder"},
        {"dangling", "dangling already exists"},
        {"loop/out", "Cannot create loop/out: Too many levels of symbolic links"},
        {too_long, "Cannot create " + too_long + ": File name too long"},
    };
    // The system lets the superuser search any folder, so that row cannot fail as root; it is
    // reported as skipped below rather than passing unseen.
    const bool superuser = ::geteuid() == 0;
    if (!superuser) rows.push_back({"locked/out", "Cannot create locked/out: Permission denied"});
    fs::permissions(temp / "locked", fs::perms::none);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dir);
        ProgramOptions options;
        options.working_folder = temp.path();
        ProgramRun run = run_launcher({"extract", path_text(known_wii_iso()), row.dir}, options);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "error: " + row.error + "\n");
    }
    fs::permissions(temp / "locked", fs::perms::owner_all);
    // Nothing was written in the working folder, nor through the link.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp.path())) names.push_back(path_text(entry.path().filename()));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dangling", "locked", "loop"}));
    EXPECT_TRUE(fs::is_empty(temp / "locked"));
    if (superuser) GTEST_SKIP() << "every other row ran; as the superuser this one cannot: locked/out (Permission denied)";
}

TEST(Extract, ExtractingTwiceOverwritesEveryFile) {
    TempDir temp;
    ASSERT_TRUE(extract(known_wii_iso(), temp / "out"));
    std::ofstream(temp / "out" / "files" / "readme.txt") << "garbage that is longer than the file's own 100 bytes, "
                                                            "so a write without truncation would leave a tail behind";
    ASSERT_TRUE(extract(known_wii_iso(), temp / "out"));
    ASSERT_TRUE(extract(known_wii_iso(), temp / "fresh"));
    EXPECT_EQ(tree_digest(temp / "out"), tree_digest(temp / "fresh"));
}

TEST(Extract, ProgressAndCancel) {
    TempDir temp;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    CancelFlag cancel{false};
    auto done = disc::extract_game_data(known_wii_iso(), temp / "all",
                                        [&](std::uint64_t written, std::uint64_t total) {
                                            reports.emplace_back(written, total);
                                        },
                                        cancel);
    ASSERT_TRUE(done) << done.error();
    const std::uint64_t total = 100u + 70000 + 1234 + 3 * 1024 * 1024 + 17 + 4096;
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), std::make_pair(total, total));
    // Pieces of at most 1 MiB: the 3 MiB file gives four, each other file one, the empty none.
    EXPECT_EQ(reports.size(), 4u + 4);
    for (const auto& report : reports) EXPECT_EQ(report.second, total);

    // Cancelled during the large file: stops after the current piece, leaves what it wrote.
    CancelFlag stop{false};
    std::uint64_t last = 0;
    auto cancelled = disc::extract_game_data(known_wii_iso(), temp / "cancelled",
                                             [&](std::uint64_t written, std::uint64_t) {
                                                 last = written;
                                                 if (written > 2'000'000) stop = true;
                                             },
                                             stop);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "Cancelled.");
    EXPECT_LT(last, total);
    EXPECT_TRUE(fs::exists(temp / "cancelled" / "files" / "maps" / "cove.bin"));
    EXPECT_FALSE(fs::exists(temp / "cancelled" / "files" / "zz_last.bin"));

    // Set before the start: system files and folders come first, no file is opened.
    CancelFlag early{true};
    auto none = disc::extract_game_data(known_wii_iso(), temp / "early", {}, early);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "Cancelled.");
    EXPECT_TRUE(fs::exists(temp / "early" / "sys" / "main.dol"));
    EXPECT_TRUE(fs::is_empty(temp / "early" / "files"));
}

TEST(Extract, ConsoleProgressEvery64MiB) {
    std::string printed;
    disc::ConsoleProgress progress([&](std::string_view text) { printed += text; });
    const std::uint64_t mib = 1 << 20, total = 200 * mib;
    for (std::uint64_t written = mib; written <= total; written += mib) progress(written, total);
    EXPECT_EQ(printed, "\r64.0 MB / 200.0 MB   \r128.0 MB / 200.0 MB   \r192.0 MB / 200.0 MB   \r200.0 MB / 200.0 MB   ");
    EXPECT_EQ(disc::extraction_detail(1536, 1 << 20), "1.5 KB of 1.0 MB");
    EXPECT_FLOAT_EQ(disc::extraction_fraction(5, 0), 5.0f);
    EXPECT_FLOAT_EQ(disc::extraction_fraction(1, 4), 0.25f);
}

TEST(Extract, UnsafeNamesAreRefused) {
    const std::string names[] = {"..", ".", "a/b", "a\\b", "/abs"};
    for (const std::string& bad : names) {
        SCOPED_TRACE(bad);
        TempDir temp;
        fs::path image = temp / "flat.iso";
        for (std::uint8_t kind : {std::uint8_t{0}, std::uint8_t{1}}) {
            // A good file first, then the bad node: the table is refused before anything is written.
            std::vector<FlatEntry> entries{{0, "good.bin", 10}, {kind, bad, kind == 1 ? 3u : 5u}, {0, "after.bin", 4}};
            write_flat_image(image, entries);
            fs::path out = temp / ("out" + std::to_string(kind));
            auto done = extract(image, out);
            ASSERT_FALSE(done);
            EXPECT_EQ(done.error(), "Refusing unsafe file name in the disc's file table: " + bad);
            EXPECT_FALSE(fs::exists(out));
            EXPECT_FALSE(fs::exists(temp / "a"));
        }
    }
}

// Names are Shift-JIS: a valid name whose second byte is the backslash byte is extracted under
// its own characters, and a name that is not Shift-JIS stops the extraction before it writes.
TEST(Extract, ShiftJisNames) {
    TempDir temp;
    struct Name {
        std::string raw, text;
    };
    const Name names[] = {
        {"\x83\x5C/\x83\x5C.bin", "\u30BD/\u30BD.bin"},       // katakana "so", 83 5C, as folder and file
        {"\x83\x65\x83\x58\x83\x67.txt", "\u30C6\u30B9\u30C8.txt"},
        {"\xB1\xB2.txt", "\uFF71\uFF72.txt"},                   // half-width katakana, one byte each
        {"\x81\x5F.txt", "\uFF3C.txt"},                          // the full-width backslash is a letter
        {"plain.txt", "plain.txt"},
    };
    image_builder::ImagePlan plan;
    for (std::size_t i = 0; i < std::size(names); ++i) plan.files.push_back({names[i].raw, 100 + i, i + 1, {}});
    ASSERT_TRUE(image_builder::write_wii_image(plan, temp / "names.iso"));
    ProgramRun run = run_launcher({"extract", path_text(temp / "names.iso"), path_text(temp / "out")});
    ASSERT_EQ(run.status, 0) << run.err;

    // wit reads the same bytes as Latin-1; its files are the oracle for the content.
    const auto expected = wit_tree(temp / "names.iso", temp / "wit");
    auto latin1 = [](const std::string& raw) {
        std::string text;
        for (unsigned char c : raw) {
            if (c < 0x80) text += static_cast<char>(c);
            else text += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
        }
        return text;
    };
    const auto got = tree_digest(temp / "out");
    for (const Name& name : names) {
        SCOPED_TRACE(name.text);
        auto ours = std::find_if(got.begin(), got.end(), [&](const auto& f) { return f.first == "files/" + name.text; });
        auto wits = std::find_if(expected.begin(), expected.end(),
                                 [&](const auto& f) { return f.first == "files/" + latin1(name.raw); });
        ASSERT_NE(ours, got.end());
        ASSERT_NE(wits, expected.end());
        EXPECT_EQ(ours->second, wits->second);
    }
    EXPECT_EQ(got.size(), expected.size());

    // Not Shift-JIS: a Latin-1 letter, a lead byte cut off, a second byte out of range, an
    // undefined pair. The first file is never written.
    for (const std::string bad : {"caf\xE9.txt", "end\x83", "\x81\x20.bin", "\x85\x40.bin"}) {
        SCOPED_TRACE(bad);
        write_flat_image(temp / "bad.iso", {{0, "good.bin", 10}, {0, bad, 5}});
        ProgramRun refused = run_launcher({"extract", path_text(temp / "bad.iso"), path_text(temp / "bad")});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "error: Bad file name in the disc's file table: FST: name at offset 9 not valid Shift-JIS\n");
        EXPECT_FALSE(fs::exists(temp / "bad"));
    }
}

TEST(Extract, NestedFoldersAndFileBytes) {
    TempDir temp;
    // root, a/ (1..4), a/b/ (2..3), a/b/x, a/y, z
    std::vector<FlatEntry> entries{{1, "a", 5}, {1, "b", 4}, {0, "x", 9}, {0, "y", 40000}, {0, "z", 0}};
    write_flat_image(temp / "flat.iso", entries);
    ASSERT_TRUE(extract(temp / "flat.iso", temp / "out"));
    fs::path files = temp / "out" / "files";
    EXPECT_EQ(fs::file_size(files / "a" / "b" / "x"), 9u);
    EXPECT_EQ(fs::file_size(files / "a" / "y"), 40000u);
    EXPECT_EQ(fs::file_size(files / "z"), 0u);
    std::ifstream in(files / "a" / "y", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t k = 0; k < bytes.size(); ++k)
        ASSERT_EQ(static_cast<std::uint8_t>(bytes[k]), flat_file_byte(4, k)) << "at " << k;
    // Without ticket-area entries in the header, only the ticket is written beside sys/.
    EXPECT_TRUE(fs::exists(temp / "out" / "ticket.bin"));
    EXPECT_FALSE(fs::exists(temp / "out" / "tmd.bin"));
    EXPECT_FALSE(fs::exists(temp / "out" / "cert.bin"));
    EXPECT_FALSE(fs::exists(temp / "out" / "h3.bin"));
}

// The progress line ends with "\r" so that the next one overwrites it; an error after it must
// start a line of its own.
TEST(Extract, ErrorAfterProgressStartsOnItsOwnLine) {
    TempDir temp;
    // All data written (so progress is printed), then a file named like the folder before it.
    write_flat_image(temp / "clash.iso", {{0, "a.bin", 10}, {1, "x", 3}, {0, "x", 0}});
    ProgramRun run = run_launcher({"extract", path_text(temp / "clash.iso"), path_text(temp / "out")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string(disc::unchecked_disc_note) + "\n\r10 B / 10 B   \nerror: Cannot write " +
                           path_text(temp / "out" / "files" / "x") + ": Is a directory\n");
}

TEST(Extract, GameCubeDiscHasNoGamePartition) {
    TempDir temp;
    ProgramRun run = run_launcher({"extract", path_text(gamecube_iso()), path_text(temp / "out")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "error: Cannot open the game partition: the image is not a Wii disc\n");
    EXPECT_FALSE(fs::exists(temp / "out"));
}

}  // namespace
}  // namespace palmshore::testing
