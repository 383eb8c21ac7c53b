// The build lock under Windows' own sharing rules: a share mode of 0 keeps every other open out,
// from another process or from this one, and the lock goes with the process that held it.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>

#include "data_folder/build_lock.h"
#include "win_process.h"
#include "wine.h"

namespace palmshore::testing {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(BuildLock, HeldByAnotherProcessUntilTheTaskManagerEndsIt) {
    TempFolder dir;
    const Home home{dir / L"home"};
    fs::create_directories(home.path);
    Process holder(CHILD_FIXTURE_EXE,
                   {L"hold-lock", (home.path / L"launcher.lock").wstring(), (dir / L"holder.pid").wstring()});
    ASSERT_NE(wait_for_pid_file(dir / L"holder.pid", 60s), 0u) << "the holder never took the lock";

    auto refused = acquire_build_lock(home);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), build_lock_busy_message);

    holder.kill();
    auto taken = acquire_build_lock(home);
    ASSERT_TRUE(taken) << taken.error();
    auto again = acquire_build_lock(home);
    ASSERT_FALSE(again) << "a second open in the same process must fail too";
    EXPECT_EQ(again.error(), build_lock_busy_message);
}

TEST(BuildLock, ReadOnlyLockFileReadsAsBusy) {
    if (running_under_wine())
        GTEST_SKIP() << "Unverified under Wine: a launcher.lock with the read-only attribute cannot be "
                        "opened for writing (ERROR_ACCESS_DENIED), which must read as a busy lock. Wine "
                        "maps the attribute to Unix permissions, which do not bind root.";
    TempFolder dir;
    const Home home{dir / L"home"};
    fs::create_directories(home.path);
    write_file(home.path / L"launcher.lock", "");
    ASSERT_TRUE(SetFileAttributesW((home.path / L"launcher.lock").c_str(), FILE_ATTRIBUTE_READONLY));
    auto refused = acquire_build_lock(home);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), build_lock_busy_message);
}

}  // namespace
}  // namespace palmshore::testing
