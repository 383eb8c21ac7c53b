// Replacing files and folders under Windows' rules: MoveFileEx replaces a file but not a
// read-only one, a folder with an open file inside cannot be moved at all, and a file or folder
// that another program holds open without FILE_SHARE_DELETE (a virus scanner looking at a file
// just written) cannot be renamed until it lets go.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <future>
#include <thread>

#include "platform/folders.h"
#include "platform/input_file.h"
#include "util/file_ops.h"
#include "util/path_text.h"
#include "win_process.h"
#include "wine.h"

namespace palmshore::testing {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A helper process that holds `path` (a file or a folder) open without FILE_SHARE_DELETE for
// `hold`, or until the test lets it go with release(), as a scanner or the running game does;
// returns once it has it open.
class Holder {
public:
    Holder(const TempFolder& dir, const fs::path& path, std::chrono::milliseconds hold)
        : release_(dir / L"holder.release"),
          process_(CHILD_FIXTURE_EXE, {L"hold-file", path.wstring(), std::to_wstring(hold.count()),
                                       (dir / L"holder.pid").wstring(), release_.wstring()}) {
        if (wait_for_pid_file(dir / L"holder.pid", 60s) == 0) throw std::runtime_error("the holder never opened the file");
    }
    ~Holder() { process_.kill(); }
    void release() { write_file(release_, ""); }

private:
    fs::path release_;
    Process process_;
};

TEST(WindowsFileOps, WriteAtomicReplacesAnExistingFile) {
    TempFolder dir;
    write_file(dir / L"state.json", "old");
    ASSERT_TRUE(write_file_atomic(dir / L"state.json", "new"));
    EXPECT_EQ(read_file(dir / L"state.json"), "new");
    EXPECT_FALSE(fs::exists(dir / L"state.json.tmp"));
}

TEST(WindowsFileOps, WriteAtomicWaitsForAFileHeldOpenForAMoment) {
    TempFolder dir;
    const fs::path target = dir / L"state.json";
    write_file(target, "old");
    Holder holder(dir, target, 60s);
    // Without waiting, the replacement fails: the test would prove nothing otherwise.
    write_file(dir / L"probe", "probe");
    ASSERT_FALSE(MoveFileExW((dir / L"probe").c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING));
    const DWORD refusal = GetLastError();
    ASSERT_TRUE(refusal == ERROR_SHARING_VIOLATION || refusal == ERROR_ACCESS_DENIED) << refusal;

    // The holder lets go once the new text waits beside the target for its rename.
    auto writing = std::async(std::launch::async, [&] { return write_file_atomic(target, "new"); });
    const auto waiting = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(dir / L"state.json.tmp") && std::chrono::steady_clock::now() < waiting)
        std::this_thread::sleep_for(10ms);
    holder.release();
    auto written = writing.get();
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(read_file(target), "new");
    EXPECT_FALSE(fs::exists(dir / L"state.json.tmp"));
}

TEST(WindowsFileOps, WriteAtomicOverAFileHeldOpenTooLongKeepsBoth) {
    TempFolder dir;
    const fs::path target = dir / L"state.json";
    write_file(target, "old");
    Holder holder(dir, target, 60s);
    auto written = write_file_atomic(target, "new");
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().starts_with("Cannot replace " + path_text(target) + ": ")) << written.error();
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(read_file(dir / L"state.json.tmp"), "new");
}

TEST(WindowsFileOps, WriteAtomicOverAReadOnlyFileKeepsBoth) {
    if (running_under_wine())
        GTEST_SKIP() << "Unverified under Wine: MoveFileEx refusing to replace a read-only file "
                        "(ERROR_ACCESS_DENIED), and the launcher then failing at once instead of waiting "
                        "out its retries. Wine lets the rename replace a read-only file.";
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

TEST(WindowsFileOps, ReplacePathRefusesWhileTheFolderIsInUse) {
    // The running game holds its folder open (its current folder) just as this helper does.
    TempFolder dir;
    write_file((fs::create_directories(dir / L"game"), dir / L"game" / L"PalmshoreNative.exe"), "running");
    write_file((fs::create_directories(dir / L"game.staging"), dir / L"game.staging" / L"new.txt"), "new");
    Holder holder(dir, dir / L"game", 60s);
    auto replaced = replace_path(dir / L"game", dir / L"game.staging");
    ASSERT_FALSE(replaced);
    EXPECT_TRUE(replaced.error().starts_with("Cannot move " + path_text(dir / L"game") +
                                             " aside (is the game or a file in it still open?): "))
        << replaced.error();
    EXPECT_EQ(read_file(dir / L"game" / L"PalmshoreNative.exe"), "running");
    EXPECT_EQ(read_file(dir / L"game.staging" / L"new.txt"), "new");
}

TEST(WindowsFileOps, ReplacePathRefusesWhileAFileInsideIsOpen) {
    if (running_under_wine())
        GTEST_SKIP() << "Unverified under Wine: Windows refusing to rename a folder while a file inside it "
                        "is open. Wine renames the folder; ReplacePathRefusesWhileTheFolderIsInUse shows "
                        "the same refusal with the folder itself held open.";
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

// A staged file that another program holds open without letting others write cannot be flushed:
// the staged folder does not take the old one's place, and the message names the file.
TEST(WindowsFileOps, AStagedFileThatCannotBeFlushedKeepsTheOldFolder) {
    TempFolder dir;
    write_file((fs::create_directories(dir / L"game"), dir / L"game" / L"PalmshoreNative.exe"), "old");
    write_file((fs::create_directories(dir / L"game.staging"), dir / L"game.staging" / L"PalmshoreNative.exe"), "new");
    const fs::path held = dir / L"game.staging" / L"PalmshoreNative.exe";
    HANDLE open_file = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(open_file, INVALID_HANDLE_VALUE);
    auto replaced = replace_path_durably(dir / L"game", dir / L"game.staging");
    CloseHandle(open_file);
    ASSERT_FALSE(replaced);
    EXPECT_TRUE(replaced.error().starts_with("Cannot write " + path_text(held) + ": ")) << replaced.error();
    EXPECT_EQ(read_file(dir / L"game" / L"PalmshoreNative.exe"), "old");
    EXPECT_EQ(read_file(held), "new");
}

// Deeper than 260 characters: the MinGW runtime's folder listing stops there, even under Wine.
TEST(WindowsFileOps, DeepTreesAreCopiedMirroredAndRemoved) {
    TempFolder dir;
    fs::path deep = dir / L"source";
    for (wchar_t letter = L'a'; letter < L'i'; ++letter) deep /= std::wstring(40, letter);
    ASSERT_GT(deep.native().size(), 300u);
    ASSERT_FALSE(platform::create_folders(deep));
    ASSERT_TRUE(write_file_atomic(deep / L"data.bin", "deep"));
    const fs::path below = deep.lexically_relative(dir / L"source") / L"data.bin";

    auto copied = copy_tree(dir / L"source", dir / L"copy.staging");
    ASSERT_TRUE(copied) << copied.error();
    // Every file of the staged tree is flushed before it takes its place.
    auto placed = replace_path_durably(dir / L"copy", dir / L"copy.staging");
    ASSERT_TRUE(placed) << placed.error();
    EXPECT_EQ(platform::read_whole_file(dir / L"copy" / below, 100), "deep");
    auto mirrored = sync_tree(dir / L"source", dir / L"mirror");
    ASSERT_TRUE(mirrored) << mirrored.error();
    EXPECT_EQ(platform::read_whole_file(dir / L"mirror" / below, 100), "deep");
    // Unchanged files are compared, not copied again.
    EXPECT_EQ(sync_tree(dir / L"source", dir / L"mirror"), 0u);

    for (const wchar_t* tree : {L"source", L"copy", L"mirror"}) {
        EXPECT_FALSE(remove_path(dir / tree)) << tree;
        EXPECT_EQ(platform::entry_kind(dir / tree), platform::EntryKind::missing) << tree;
    }
}

}  // namespace
}  // namespace palmshore::testing
