// Free space for a home, measured on the nearest folder that exists.
#include "system_check/free_space.h"

#include <sys/statvfs.h>

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "system_check/check_pc.h"
#include "util/path_text.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;
using testing::TempDir;

// Independent reading of free space for these tests: blocks available to unprivileged users times
// the fragment size, in GiB. For example, 262144 blocks of 4096 bytes give 1.0. Returns -1 when
// statvfs fails.
double free_gib_of(const fs::path& folder) {
    struct statvfs info;
    if (::statvfs(folder.c_str(), &info) != 0) return -1;
    return static_cast<double>(info.f_bavail) * static_cast<double>(info.f_frsize) / (1ull << 30);
}

// A home that does not exist, or that lies under a dangling link, is measured on its nearest
// existing ancestor, here the temporary folder itself.
TEST(FreeSpace, MeasuredOnTheNearestExistingFolder) {
    TempDir temp;
    fs::create_directories(temp / "home");
    fs::create_symlink(temp / "gone", temp / "dangling");
    struct Case {
        const char* name;
        fs::path home;
        fs::path measured;
    };
    const Case cases[] = {
        {"an existing home", temp / "home", temp / "home"},
        {"a home not created yet", temp / "not" / "created" / "yet", temp.path()},
        {"a home under a dangling link", temp / "dangling" / "home", temp.path()},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        FreeSpace space = measure_free_space(row.home);
        EXPECT_EQ(space.folder, row.measured);
        ASSERT_TRUE(space.bytes);
        // Other programs write meanwhile; the drive is the same when the figures roughly agree.
        EXPECT_NEAR(static_cast<double>(*space.bytes) / (1ull << 30), free_gib_of(temp.path()), 1.0);
    }
}

// An empty path has no folder to measure, so both the folder and the byte count come back empty.
TEST(FreeSpace, NothingToExamineIsUnreadable) {
    FreeSpace space = measure_free_space({});
    EXPECT_TRUE(space.folder.empty());
    EXPECT_FALSE(space.bytes);
}

TEST(FreeSpace, TooLittleSpaceNamesTheAncestorMeasured) {
    TempDir temp;
    fs::path home = temp / "a" / "b";
    // Needing 2^60 extra bytes is sure to fail. The expected figure is 2^30 GB for the extra bytes
    // plus about 2.2 GB of allowance, 1073741826.2 GB.
    PcReport report = check_pc(Home{home, false}, 1ull << 60);
    // Index 3 is the disk item in the report's fixed order.
    const PcItem& disk = report.items.at(3);
    EXPECT_EQ(disk.status, ItemStatus::Fail);
    std::string expected_end =
        " GB free on the drive of " + path_text(temp.path()) + ", about 1073741826.2 GB needed";
    EXPECT_TRUE(english(disk.detail).ends_with(expected_end)) << english(disk.detail);
    EXPECT_FALSE(fs::exists(home)) << "checking must not create the home";
}

}  // namespace
}  // namespace palmshore
