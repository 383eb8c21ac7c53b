// The build lock under Windows' own sharing rules: a share mode of 0 keeps every other open out,
// from another process or from this one, and the lock goes with the process that held it. Only
// that is "busy"; any other refusal is reported with the system's reason.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>

#include "data_folder/build_lock.h"
#include "platform/lock_file.h"
#include "util/path_text.h"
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

// Only someone holding the file makes the lock busy; a home on read-only media (the write
// protection), under Program Files or behind Controlled Folder Access (access denied) is no
// other launcher, and the user needs the system's reason to mend it.
TEST(BuildLock, OnlySharingAndLockViolationsReadAsBusy) {
    const struct {
        DWORD error;
        bool held;
    } rows[] = {
        {ERROR_SHARING_VIOLATION, true}, {ERROR_LOCK_VIOLATION, true},   {ERROR_ACCESS_DENIED, false},
        {ERROR_WRITE_PROTECT, false},    {ERROR_PATH_NOT_FOUND, false}, {ERROR_DISK_FULL, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.error);
        EXPECT_EQ(platform::ExclusiveFile::is_held({static_cast<int>(row.error), std::system_category()}), row.held);
    }
}

TEST(BuildLock, AnUnopenableLockFileGivesTheSystemsReason) {
    TempFolder dir;
    const Home home{dir / L"home"};
    fs::create_directories(home.path / L"launcher.lock");  // a folder where the file should be
    auto refused = acquire_build_lock(home);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Cannot open " + path_text(home.path / L"launcher.lock") + ": " +
                                   std::error_code(ERROR_ACCESS_DENIED, std::system_category()).message());
}

TEST(BuildLock, AReadOnlyLockFileGivesTheSystemsReason) {
    if (running_under_wine())
        GTEST_SKIP() << "Unverified under Wine: a launcher.lock with the read-only attribute refusing an open "
                        "for writing (ERROR_ACCESS_DENIED). Wine maps the attribute to Unix permissions, which "
                        "do not bind root; OnlySharingAndLockViolationsReadAsBusy and "
                        "AnUnopenableLockFileGivesTheSystemsReason show how that error is reported.";
    TempFolder dir;
    const Home home{dir / L"home"};
    fs::create_directories(home.path);
    write_file(home.path / L"launcher.lock", "");
    ASSERT_TRUE(SetFileAttributesW((home.path / L"launcher.lock").c_str(), FILE_ATTRIBUTE_READONLY));
    auto refused = acquire_build_lock(home);
    SetFileAttributesW((home.path / L"launcher.lock").c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Cannot open " + path_text(home.path / L"launcher.lock") + ": " +
                                   std::error_code(ERROR_ACCESS_DENIED, std::system_category()).message());
}

}  // namespace
}  // namespace palmshore::testing
