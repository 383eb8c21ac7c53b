/*
 * Exercises the file helpers on a real temporary folder: suffix naming, write_file_atomic through
 * a sibling ".tmp" file, replace_path swapping a file or folder into place with an ".old-" aside
 * copy, copy_tree and remove_path around links, same_path and unix_now. Each test makes its own
 * TempDir, writes fixtures with write_text and reads results with read_text, so no state is shared
 * between tests. Error cases check only the start of the message with rfind(prefix, 0) == 0,
 * because the rest is the system's reason and varies.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "util/file_ops.h"
#include "util/path_text.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// The suffix is joined to the last component as text, not added as a new component. A trailing
// slash is dropped first, so "source/" gives "source.new", and an empty path yields the bare
// suffix.
TEST(PathWithSuffix, AppendsToTheLastComponent) {
    struct Row {
        const char* path;
        const char* suffix;
        const char* expected;
    };
    const Row rows[] = {
        {"home/launcher-state.json", ".tmp", "home/launcher-state.json.tmp"},
        {"/data/game", ".old-17", "/data/game.old-17"},
        {"game", ".staging", "game.staging"},
        {"source/", ".new", "source.new"},
        {"", ".tmp", ".tmp"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(path_text(path_with_suffix(row.path, row.suffix)), row.expected);
    }
}

TEST(WriteFileAtomic, CreatesMissingFoldersAndLeavesNoTemporaryFile) {
    TempDir dir;
    const fs::path target = dir / "a/b/c.json";
    ASSERT_TRUE(write_file_atomic(target, "first"));
    // The content has an embedded NUL and is built with an explicit length of 7, which shows the
    // write goes by size and does not stop at the first zero byte.
    ASSERT_TRUE(write_file_atomic(target, std::string("se\0cond", 7)));
    EXPECT_EQ(read_text(target), std::string("se\0cond", 7));
    // The temporary file is the target name plus ".tmp". After a successful write it must be gone,
    // renamed onto the target.
    EXPECT_FALSE(fs::exists(dir / "a/b/c.json.tmp"));
}

// A regular file named "file" stands where a folder is needed, so creating "file/inner" fails. The
// message names that folder, not the target.
TEST(WriteFileAtomic, ReportsTheFolderItCannotCreate) {
    TempDir dir;
    write_text(dir / "file", "x");
    auto written = write_file_atomic(dir / "file/inner/target", "data");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().rfind("Cannot create " + path_text(dir / "file/inner") + ": ", 0), 0u) << written.error();
}

// The ".tmp" sibling can be created, so the write gets as far as the rename, which fails because a
// non-empty folder cannot be replaced by a file.
TEST(WriteFileAtomic, KeepsTheOldFileWhenTheRenameFails) {
    TempDir dir;
    // A folder in the target's place cannot be replaced by a file.
    fs::create_directories(dir / "target/inside");
    auto written = write_file_atomic(dir / "target", "new");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().rfind("Cannot replace " + path_text(dir / "target") + ": ", 0), 0u) << written.error();
    EXPECT_TRUE(fs::is_directory(dir / "target/inside"));
    EXPECT_EQ(read_text(dir / "target.tmp"), "new");  // left behind, reused by the next write
}

// After the swap no ".old-" entry may remain beside the target, which shows the aside copy of the
// old folder is deleted once the new one is in place.
TEST(ReplacePath, SwapsAFolderIntoPlaceAndDropsTheOldOne) {
    TempDir dir;
    write_text(dir / "game/old.txt", "old");
    write_text(dir / "game.staging/new.txt", "new");
    ASSERT_TRUE(replace_path(dir / "game", dir / "game.staging"));
    EXPECT_EQ(read_text(dir / "game/new.txt"), "new");
    EXPECT_FALSE(fs::exists(dir / "game/old.txt"));
    EXPECT_FALSE(fs::exists(dir / "game.staging"));
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".old-"), std::string::npos) << entry.path();
}

// With no existing target the staged file is moved straight in, and the missing parent folder
// "deeper" is created on the way.
TEST(ReplacePath, MovesIntoPlaceWhenThereIsNoTargetYet) {
    TempDir dir;
    write_text(dir / "staged", "content");
    ASSERT_TRUE(replace_path(dir / "deeper/target", dir / "staged"));
    EXPECT_EQ(read_text(dir / "deeper/target"), "content");
}

// The staging path does not exist, so moving it in fails after the old target has been moved
// aside. The old target must then be back with its content.
TEST(ReplacePath, PutsTheOldTargetBackWhenTheNewOneCannotMove) {
    TempDir dir;
    write_text(dir / "game/keep.txt", "keep");
    auto replaced = replace_path(dir / "game", dir / "missing.staging");
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().rfind("Cannot move " + path_text(dir / "missing.staging") + " into place: ", 0), 0u)
        << replaced.error();
    EXPECT_EQ(read_text(dir / "game/keep.txt"), "keep");
}

// The leftovers carry names from unix_now() and the two following seconds, which covers the clock
// ticking during the call. replace_path must pick another free name rather than fail.
TEST(ReplacePath, PicksAFreshOldNameWhenALeftoverHasTheSameSecond) {
    TempDir dir;
    write_text(dir / "game/a", "1");
    write_text(dir / "next/a", "2");
    // A leftover old copy that could not be deleted earlier, with a name from this very second.
    for (int second = 0; second < 3; ++second)
        write_text(path_with_suffix(dir / "game", ".old-" + std::to_string(unix_now() + second)) / "x", "leftover");
    ASSERT_TRUE(replace_path(dir / "game", dir / "next"));
    EXPECT_EQ(read_text(dir / "game/a"), "2");
}

// "/" has no parent folder to hold an aside copy, so the call is refused with a fixed message.
TEST(ReplacePath, NeedsAParentFolder) {
    auto replaced = replace_path("/", "/tmp/whatever");
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error(), "Target has no parent folder");
}

// Files present in both trees are overwritten, nested folders are created, and files found only in
// the destination stay. The copy merges into the destination rather than mirroring the source.
TEST(CopyTree, CopiesNestedFilesAndKeepsExtraDestinationFiles) {
    TempDir dir;
    write_text(dir / "src/a.txt", "a");
    write_text(dir / "src/sub/deeper/b.bin", std::string(100000, 'b'));
    write_text(dir / "dst/a.txt", "old");
    write_text(dir / "dst/extra.txt", "extra");
    ASSERT_TRUE(copy_tree(dir / "src", dir / "dst"));
    EXPECT_EQ(read_text(dir / "dst/a.txt"), "a");
    EXPECT_EQ(read_text(dir / "dst/sub/deeper/b.bin"), std::string(100000, 'b'));
    EXPECT_EQ(read_text(dir / "dst/extra.txt"), "extra");
}

// Destination entries that are links (a folder link at dst/sub and a file link at dst/b.txt) end
// up as real folders and files, and the files they pointed at outside dst keep their content.
TEST(CopyTree, NeverWritesThroughALinkInTheDestination) {
    TempDir dir;
    write_text(dir / "src/sub/a.txt", "new");
    write_text(dir / "src/b.txt", "new");
    write_text(dir / "elsewhere/a.txt", "precious");
    write_text(dir / "elsewhere.txt", "precious");
    fs::create_directories(dir / "dst");
    fs::create_directory_symlink(dir / "elsewhere", dir / "dst/sub");
    fs::create_symlink(dir / "elsewhere.txt", dir / "dst/b.txt");
    ASSERT_TRUE(copy_tree(dir / "src", dir / "dst"));
    EXPECT_EQ(read_text(dir / "elsewhere/a.txt"), "precious");
    EXPECT_EQ(read_text(dir / "elsewhere.txt"), "precious");
    EXPECT_FALSE(fs::is_symlink(dir / "dst/sub"));
    EXPECT_FALSE(fs::is_symlink(dir / "dst/b.txt"));
    EXPECT_EQ(read_text(dir / "dst/sub/a.txt"), "new");
    EXPECT_EQ(read_text(dir / "dst/b.txt"), "new");
}

// Each row is checked in both argument orders to prove symmetry. Doubled and trailing separators
// do not matter, but a relative path never equals an absolute one, and a path is not the same as a
// longer or shorter one.
TEST(SamePath, ComparesComponentsNotSpelling) {
    struct Row {
        const char* a;
        const char* b;
        bool same;
    };
    const Row rows[] = {
        {"/base/PalmshoreNative", "/base/PalmshoreNative", true},
        {"/base/PalmshoreNative/", "/base/PalmshoreNative", true},
        {"/base//PalmshoreNative", "/base/PalmshoreNative/", true},
        {"/base/PalmshoreNative", "/base/PalmshoreNative/games", false},
        {"/base/PalmshoreNative", "/base/Palmshore", false},
        {"/base/PalmshoreNative", "base/PalmshoreNative", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
        EXPECT_EQ(same_path(row.a, row.b), row.same);
        EXPECT_EQ(same_path(row.b, row.a), row.same);
    }
}

// Listing the source is the step that fails, so the message starts with "Cannot list" and the
// source path.
TEST(CopyTree, ReportsAMissingSource) {
    TempDir dir;
    auto copied = copy_tree(dir / "nothing", dir / "dst");
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().rfind("Cannot list " + path_text(dir / "nothing") + ": ", 0), 0u) << copied.error();
}

// remove_path's result is false on success, so each EXPECT_FALSE asserts that the removal worked;
// a path that does not exist also counts as success. Links are removed as links, and the folder
// they point at survives.
TEST(RemovePath, DeletesTreesAndLinksButNeverWhatLinksPointAt) {
    TempDir dir;
    write_text(dir / "outside/precious.txt", "keep me");
    write_text(dir / "tree/sub/file.txt", "x");
    fs::create_directory_symlink(dir / "outside", dir / "tree/sub/link-to-outside");
    fs::create_directory_symlink(dir / "outside", dir / "top-link");

    EXPECT_FALSE(remove_path(dir / "tree"));
    EXPECT_FALSE(fs::exists(dir / "tree"));
    EXPECT_FALSE(remove_path(dir / "top-link"));
    // symlink_status is needed because exists() follows the link and would report the outside
    // folder, which is still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "top-link")));
    EXPECT_EQ(read_text(dir / "outside/precious.txt"), "keep me");

    EXPECT_FALSE(remove_path(dir / "does-not-exist"));
}

// The one-second window allows for the clock second changing between the two reads.
TEST(UnixNow, IsTheCurrentSecond) {
    const auto before = static_cast<std::uint64_t>(::time(nullptr));
    const auto now = unix_now();
    EXPECT_GE(now, before);
    EXPECT_LE(now, before + 1);
}

}  // namespace
}  // namespace palmshore
