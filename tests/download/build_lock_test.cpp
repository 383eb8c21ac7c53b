// The build lock as the file system's sharing check: exclusive across processes and within one.
#include "data_folder/build_lock.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace palmshore {
namespace {

namespace fs = std::filesystem;

TEST(BuildLock, OneHolderPerHomeUntilDropped) {
    testing::TempDir dir;
    Home home{dir / "new" / "home", false};
    {
        auto first = acquire_build_lock(home);  // creates the missing home
        ASSERT_TRUE(first) << first.error();
        EXPECT_TRUE(fs::is_regular_file(home.path / "launcher.lock"));

        auto second = acquire_build_lock(home);  // the same process counts as another holder
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error(), build_lock_busy_message);

        Home other{dir / "other", false};
        EXPECT_TRUE(acquire_build_lock(other));
    }
    EXPECT_TRUE(acquire_build_lock(home));
    EXPECT_TRUE(fs::exists(home.path / "launcher.lock"));  // never deleted
}

TEST(BuildLock, UnopenableLockFileOrHome) {
    testing::TempDir dir;
    Home home{dir / "home", false};
    fs::create_directories(home.path / "launcher.lock");  // a folder where the file should be
    auto busy = acquire_build_lock(home);
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error(), build_lock_busy_message);

    testing::write_text(dir / "file", "x");
    Home under_a_file{dir / "file" / "home", false};
    auto uncreatable = acquire_build_lock(under_a_file);
    ASSERT_FALSE(uncreatable);
    EXPECT_TRUE(uncreatable.error().starts_with("Cannot create " + under_a_file.path.string() + ": "))
        << uncreatable.error();
}

}  // namespace
}  // namespace palmshore
