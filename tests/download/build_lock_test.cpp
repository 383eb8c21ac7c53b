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
    // A folder where the file should be: the system's reason, not "busy", which would send the
    // user looking for a launcher that is not there.
    fs::create_directories(home.path / "launcher.lock");
    auto unopenable = acquire_build_lock(home);
    ASSERT_FALSE(unopenable);
    EXPECT_EQ(unopenable.error(), "Cannot open " + (home.path / "launcher.lock").string() + ": " +
                                      std::make_error_code(std::errc::is_a_directory).message());

    testing::write_text(dir / "file", "x");
    Home under_a_file{dir / "file" / "home", false};
    auto uncreatable = acquire_build_lock(under_a_file);
    ASSERT_FALSE(uncreatable);
    EXPECT_TRUE(uncreatable.error().starts_with("Cannot create " + under_a_file.path.string() + ": "))
        << uncreatable.error();
}

}  // namespace
}  // namespace palmshore
