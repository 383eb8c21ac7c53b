/*
 * Checks that sync_tree makes a destination tree match a source tree and returns how many entries
 * it changed or deleted. Each test builds both trees in a fresh TempDir, usually with make_tree so
 * they start identical, then alters one side and checks the count and the resulting files. The
 * cases cover unchanged trees, same-size edits, swaps between file and folder, a folder renamed
 * only in case, the ".palmshore-pin" file and links in the destination.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "util/file_ops.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Four files at three depths: the root, a subfolder and a subfolder two levels down.
void make_tree(const fs::path& root) {
    write_text(root / "a.txt", "alpha");
    write_text(root / "b.txt", "bravo");
    write_text(root / "sub/c.txt", "charlie");
    write_text(root / "sub/deeper/d.txt", "delta");
}

// The destination file's time is set a day back. An identical file must not be rewritten, so its
// time stays unchanged and the count is 0.
TEST(SyncTree, IdenticalTreesChangeNothingAndKeepTimestamps) {
    TempDir dir;
    make_tree(dir / "src");
    make_tree(dir / "dst");
    const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(dir / "dst/sub/c.txt", stamp);
    auto changed = sync_tree(dir / "src", dir / "dst");
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_EQ(*changed, 0u);
    EXPECT_EQ(fs::last_write_time(dir / "dst/sub/c.txt"), stamp);
}

// The count is 2: one changed file plus one deleted extra file. ".palmshore-pin" is neither copied
// from the source nor deleted from the destination, so it adds nothing to the count.
TEST(SyncTree, CountsChangedAndDeletedEntriesAndSparesThePinFile) {
    TempDir dir;
    make_tree(dir / "src");
    make_tree(dir / "dst");
    write_text(dir / "src/sub/c.txt", "changed, same folder");
    write_text(dir / "dst/extra.txt", "not in the source");
    write_text(dir / "dst/.palmshore-pin", "abc");
    write_text(dir / "src/.palmshore-pin", "never copied");
    auto changed = sync_tree(dir / "src", dir / "dst");
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_EQ(*changed, 2u);
    EXPECT_EQ(read_text(dir / "dst/sub/c.txt"), "changed, same folder");
    EXPECT_FALSE(fs::exists(dir / "dst/extra.txt"));
    EXPECT_EQ(read_text(dir / "dst/.palmshore-pin"), "abc");
}

// Both versions are 5 bytes long, so comparing sizes alone would miss the edit. The count of 1
// shows the bytes themselves are compared.
TEST(SyncTree, SameSizeDifferentBytesIsAChange) {
    TempDir dir;
    make_tree(dir / "src");
    make_tree(dir / "dst");
    write_text(dir / "dst/a.txt", "alphA");
    auto changed = sync_tree(dir / "src", dir / "dst");
    ASSERT_TRUE(changed);
    EXPECT_EQ(*changed, 1u);
    EXPECT_EQ(read_text(dir / "dst/a.txt"), "alpha");
}

// Each swap between file and folder counts as one change, not as a deletion plus a creation, which
// gives 2 for the two entries.
TEST(SyncTree, ReplacesFilesByFoldersAndFoldersByFiles) {
    TempDir dir;
    write_text(dir / "src/was-file/inside.txt", "now a folder");
    write_text(dir / "src/was-folder", "now a file");
    write_text(dir / "dst/was-file", "a file");
    write_text(dir / "dst/was-folder/old.txt", "old");
    auto changed = sync_tree(dir / "src", dir / "dst");
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_EQ(read_text(dir / "dst/was-file/inside.txt"), "now a folder");
    EXPECT_EQ(read_text(dir / "dst/was-folder"), "now a file");
    EXPECT_EQ(*changed, 2u);
}

// A source package that renames a folder only in case. On a file system that ignores case the
// destination's "Sub" is the source's "sub" and must survive the clean-up of stale entries.
TEST(SyncTree, FollowsAFolderRenamedOnlyInCase) {
    TempDir dir;
    write_text(dir / "src/sub/c.txt", "charlie, new");
    write_text(dir / "src/sub/d.txt", "delta");
    write_text(dir / "dst/Sub/c.txt", "charlie");
    auto changed = sync_tree(dir / "src", dir / "dst");
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_EQ(read_text(dir / "dst/sub/c.txt"), "charlie, new");
    EXPECT_EQ(read_text(dir / "dst/sub/d.txt"), "delta");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "dst")) ++entries;
    // Exactly one entry must remain. On a case-sensitive file system the stale "Sub" is deleted;
    // on one that ignores case it is the same folder as "sub" and must survive.
    EXPECT_EQ(entries, 1u);
}

// The destination's a.txt is a link to a file outside the tree. It must become a real file holding
// the new content, without writing through the link.
TEST(SyncTree, NeverWritesThroughALinkInTheDestination) {
    TempDir dir;
    write_text(dir / "src/a.txt", "new content");
    write_text(dir / "outside.txt", "precious");
    fs::create_directories(dir / "dst");
    fs::create_symlink(dir / "outside.txt", dir / "dst/a.txt");
    auto changed = sync_tree(dir / "src", dir / "dst");
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_EQ(read_text(dir / "outside.txt"), "precious");
    EXPECT_FALSE(fs::is_symlink(dir / "dst/a.txt"));
    EXPECT_EQ(read_text(dir / "dst/a.txt"), "new content");
}

}  // namespace
}  // namespace palmshore
