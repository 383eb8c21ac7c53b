// Replacing files and folders under Windows' rules: MoveFileEx replaces a file but not a
// read-only one, and a folder with an open file inside cannot be moved at all.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>

#include "util/file_ops.h"
#include "util/path_text.h"
#include "win_process.h"
#include "wine.h"

namespace palmshore::testing {
namespace {
namespace fs = std::filesystem;

TEST(WindowsFileOps, WriteAtomicReplacesAnExistingFile) {
    TempFolder dir;
    write_file(dir / L"state.json", "old");
    ASSERT_TRUE(write_file_atomic(dir / L"state.json", "new"));
    EXPECT_EQ(read_file(dir / L"state.json"), "new");
    EXPECT_FALSE(fs::exists(dir / L"state.json.tmp"));
}

TEST(WindowsFileOps, WriteAtomicOverAReadOnlyFileKeepsBoth) {
    if (running_under_wine()) GTEST_SKIP() << "Wine lets a rename replace a read-only file";
    TempFolder dir;
    const fs::path target = dir / L"state.json";
    write_file(target, "old");
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    auto written = write_file_atomic(target, "new");
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().starts_with("Cannot replace " + path_text(target) + ": ")) << written.error();
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(read_file(dir / L"state.json.tmp"), "new");
}

TEST(WindowsFileOps, ReplacePathSwapsAFolderAndDropsTheOldOne) {
    TempFolder dir;
    write_file((fs::create_directories(dir / L"game"), dir / L"game" / L"old.txt"), "old");
    write_file((fs::create_directories(dir / L"game.staging"), dir / L"game.staging" / L"new.txt"), "new");
    ASSERT_TRUE(replace_path(dir / L"game", dir / L"game.staging"));
    EXPECT_EQ(read_file(dir / L"game" / L"new.txt"), "new");
    EXPECT_FALSE(fs::exists(dir / L"game" / L"old.txt"));
    EXPECT_FALSE(fs::exists(dir / L"game.staging"));
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().wstring().find(L".old-"), std::wstring::npos) << entry.path();
}

TEST(WindowsFileOps, ReplacePathRefusesWhileAFileInsideIsOpen) {
    if (running_under_wine()) GTEST_SKIP() << "Wine lets a folder with an open file inside be renamed";
    TempFolder dir;
    write_file((fs::create_directories(dir / L"game"), dir / L"game" / L"PalmshoreNative.exe"), "running");
    write_file((fs::create_directories(dir / L"game.staging"), dir / L"game.staging" / L"new.txt"), "new");
    HANDLE open_file = CreateFileW((dir / L"game" / L"PalmshoreNative.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(open_file, INVALID_HANDLE_VALUE);
    auto replaced = replace_path(dir / L"game", dir / L"game.staging");
    CloseHandle(open_file);
    ASSERT_FALSE(replaced);
    EXPECT_TRUE(replaced.error().starts_with("Cannot move " + path_text(dir / L"game") +
                                             " aside (is the game or a file in it still open?): "))
        << replaced.error();
    EXPECT_EQ(read_file(dir / L"game" / L"PalmshoreNative.exe"), "running");
    EXPECT_EQ(read_file(dir / L"game.staging" / L"new.txt"), "new");
}

}  // namespace
}  // namespace palmshore::testing
