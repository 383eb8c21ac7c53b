// Built for both systems: on Windows (under Wine) the deep folder is longer than the 260
// characters that plain Win32 paths and the MinGW runtime's folder listing stop at.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <span>
#include <string>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/input_file.h"

namespace palmshore::platform {
namespace {
namespace fs = std::filesystem;

// The file is written through OutputFile so that long paths work. A failed ASSERT here ends only
// this helper, not the calling test.
void put_file(const fs::path& path, std::string_view bytes) {
    auto file = OutputFile::create(path);
    ASSERT_TRUE(file) << file.error().message();
    ASSERT_FALSE(file->write_all(std::span(bytes.data(), bytes.size())));
    ASSERT_FALSE(file->close());
}

// Removed through the calls under test, since the standard library cannot list a long path on
// Windows.
void remove_tree(const fs::path& path) {
    // Children are removed first, then the entry itself, and every error is ignored. A link
    // reports as a link rather than a folder, so it is removed without being walked.
    if (entry_kind(path) == EntryKind::folder) {
        if (auto entries = list_folder(path))
            for (const FolderEntry& entry : *entries) remove_tree(path / entry.name);
    }
    (void)remove_entry(path);
}

// The base folder's name carries a steady-clock count so that runs do not collide. TearDown
// removes the folder through the calls under test.
class Folders : public ::testing::Test {
protected:
    void SetUp() override {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        base_ = fs::temp_directory_path() / ("palmshore-folders-" + std::to_string(stamp));
        ASSERT_FALSE(create_folders(base_));
    }
    void TearDown() override { remove_tree(base_); }
    fs::path base_;
};

TEST_F(Folders, ALongPathIsCreatedListedReadAndResolved) {
    fs::path deep = base_;
    // Letters 'a' to 'h' give eight 40-character segments, 320 characters plus separators, added
    // on top of the base.
    for (char letter = 'a'; letter < 'i'; ++letter) deep /= std::string(40, letter);
    ASSERT_GT(deep.native().size(), 300u);

    ASSERT_FALSE(create_folders(deep));
    // create_folders returns an error code, so false means success, also when the folder is
    // already there.
    EXPECT_FALSE(create_folders(deep)) << "a folder already there is success";
    put_file(deep / "file.bin", "0123456789");
    ASSERT_FALSE(create_folders(deep / "sub"));

    auto entries = list_folder(deep);
    ASSERT_TRUE(entries) << entries.error().message();
    // Entries are sorted by name because the listing has no set order.
    std::ranges::sort(*entries, {}, [](const FolderEntry& entry) { return entry.name; });
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].name, fs::path("file.bin"));
    EXPECT_EQ((*entries)[0].kind, EntryKind::file);
    EXPECT_EQ((*entries)[1].name, fs::path("sub"));
    EXPECT_EQ((*entries)[1].kind, EntryKind::folder);

    EXPECT_EQ(read_whole_file(deep / "file.bin", 10), "0123456789");
    // The second argument is a size limit: a 10-byte file reads with limit 10 and fails with
    // file_too_large at 9.
    EXPECT_EQ(read_whole_file(deep / "file.bin", 9).error(), std::errc::file_too_large);

    // A download goes on from the bytes it kept.
    {
        // resume keeps the first 4 bytes and writes after them, dropping the rest: "0123" plus
        // "xy" gives "0123xy". The inner scope destroys the file before it is read back.
        auto resumed = OutputFile::resume(deep / "file.bin", 4);
        ASSERT_TRUE(resumed) << resumed.error().message();
        ASSERT_FALSE(resumed->write_all(std::span<const char>("xy", 2)));
    }
    EXPECT_EQ(read_whole_file(deep / "file.bin", 100), "0123xy");
    // Resuming at 0 on a file that is not there creates it.
    auto started = OutputFile::resume(deep / "new.bin", 0);
    ASSERT_TRUE(started) << started.error().message();
    ASSERT_FALSE(started->close());
    EXPECT_EQ(entry_kind(deep / "new.bin"), EntryKind::file);

    // The ".." is resolved through "sub", so the two paths name one entry. A missing path compares
    // as false, not as an error.
    EXPECT_EQ(same_entry(deep / "sub" / ".." / "file.bin", deep / "file.bin"), true);
    EXPECT_EQ(same_entry(deep / "new.bin", deep / "file.bin"), false);
    EXPECT_EQ(same_entry(deep / "gone", deep / "file.bin"), false);

    // Wine cannot name a handle's path past 260 characters (Windows can), so this one is short.
    put_file(base_ / "short.bin", "");
    ASSERT_FALSE(create_folders(base_ / "a"));
    // The result is absolute and still names the same file once ".." is resolved.
    auto resolved = resolved_path(base_ / "a" / ".." / "short.bin");
    ASSERT_TRUE(resolved) << resolved.error().message();
    EXPECT_TRUE(resolved->is_absolute());
    EXPECT_EQ(resolved->filename(), fs::path("short.bin"));
    EXPECT_EQ(same_entry(*resolved, base_ / "short.bin"), true);
}

TEST_F(Folders, KindsOfEntries) {
    put_file(base_ / "file", "x");
    ASSERT_FALSE(create_folders(base_ / "folder"));
    std::error_code linked;
    // Creating links may fail, for example on Windows without the right privilege; then every row
    // that needs links is skipped.
    fs::create_symlink(base_ / "file", base_ / "link", linked);
    const bool links = !linked;
    if (links) {
        fs::create_directory_symlink(base_ / "folder", base_ / "folder-link", linked);
        fs::create_symlink(base_ / "nothing", base_ / "dangling", linked);
    }
    struct Row {
        const char* name;
        EntryKind entry;
        EntryKind target;
        bool needs_links;
    };
    // entry_kind describes the entry itself and never follows a link; target_kind follows it, so a
    // dangling link's target is missing.
    const Row rows[] = {
        {"file", EntryKind::file, EntryKind::file, false},
        {"folder", EntryKind::folder, EntryKind::folder, false},
        {"nothing", EntryKind::missing, EntryKind::missing, false},
        {"file/below", EntryKind::missing, EntryKind::missing, false},  // a file is no folder
        {"nothing/below", EntryKind::missing, EntryKind::missing, false},
        {"link", EntryKind::link, EntryKind::file, true},
        {"folder-link", EntryKind::link, EntryKind::folder, true},
        {"dangling", EntryKind::link, EntryKind::missing, true},
    };
    for (const Row& row : rows) {
        if (row.needs_links && !links) continue;
        SCOPED_TRACE(row.name);
        EXPECT_EQ(entry_kind(base_ / row.name), row.entry);
        EXPECT_EQ(target_kind(base_ / row.name), row.target);
    }
    if (links) {
        auto entries = list_folder(base_);
        ASSERT_TRUE(entries);
        auto link = std::ranges::find(*entries, fs::path("folder-link"), &FolderEntry::name);
        ASSERT_NE(link, entries->end());
        EXPECT_EQ(link->kind, EntryKind::link) << "a listing never follows a link";
    }

    // create_folders reports an error, a true result, when a file is in the way, including for a
    // path below that file.
    EXPECT_TRUE(create_folders(base_ / "file")) << "a file is in the way";
    EXPECT_TRUE(create_folders(base_ / "file" / "below"));
    EXPECT_FALSE(list_folder(base_ / "nothing"));
    EXPECT_FALSE(list_folder(base_ / "file"));
    EXPECT_FALSE(resolved_path(base_ / "nothing"));
}

}  // namespace
}  // namespace palmshore::platform
