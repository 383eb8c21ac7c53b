// What replace_path leaves behind when it cannot finish, put back and cleared.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "util/replace_leftovers.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

TEST(ReplaceLeftovers, AsideCopiesAreTheTargetsOwnNewestFirst) {
    TempDir dir;
    for (const char* name : {"game.old-100", "game.old-300", "game.old-300-2", "game.old-300-1", "game.old-20",
                             // Not game's aside copies:
                             "game.old-", "game.old-x", "game.old-5-", "game.older", "games.old-400", "game.staging",
                             "disc.old-500"})
        write_text(dir / name / "f", name);
    EXPECT_EQ(aside_copies(dir / "game"),
              (std::vector<fs::path>{dir / "game.old-300-2", dir / "game.old-300-1", dir / "game.old-300",
                                     dir / "game.old-100", dir / "game.old-20"}));
    EXPECT_EQ(aside_copies(dir / "nothing"), std::vector<fs::path>{});
}

// What restore_aside_copy moved back; a failure fails the test.
std::optional<fs::path> restored(const fs::path& target) {
    auto moved = restore_aside_copy(target);
    EXPECT_TRUE(moved) << moved.error();
    return moved ? *moved : std::nullopt;
}

TEST(ReplaceLeftovers, TheNewestAsideCopyComesBackOnlyWhenTheTargetIsMissing) {
    TempDir dir;
    write_text(dir / "game.old-100/f", "older");
    write_text(dir / "game.old-200/f", "newest");
    // A target that is there stays as it is.
    write_text(dir / "game/f", "current");
    EXPECT_EQ(restored(dir / "game"), std::optional<fs::path>());
    EXPECT_EQ(read_text(dir / "game/f"), "current");

    fs::remove_all(dir / "game");
    EXPECT_EQ(restored(dir / "game"), std::optional<fs::path>(dir / "game.old-200"));
    EXPECT_EQ(read_text(dir / "game/f"), "newest");
    EXPECT_FALSE(fs::exists(dir / "game.old-200"));

    // Then the rest goes, with the staging folder; other folders' copies stay.
    write_text(dir / "game.staging/f", "half");
    write_text(dir / "disc.old-300/f", "disc");
    EXPECT_EQ(remove_replace_leftovers(dir / "game"), (std::vector<fs::path>{dir / "game.old-100", dir / "game.staging"}));
    EXPECT_EQ(read_text(dir / "game/f"), "newest");
    EXPECT_TRUE(fs::exists(dir / "disc.old-300/f"));
    EXPECT_EQ(remove_replace_leftovers(dir / "game"), std::vector<fs::path>{});
    // Nothing to put back: nothing happens.
    EXPECT_EQ(restored(dir / "missing"), std::optional<fs::path>());
}

}  // namespace
}  // namespace palmshore
