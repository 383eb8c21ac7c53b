// Replacing files and folders under Windows' rules: MoveFileEx replaces a file but not a
// read-only one, a folder with an open file inside cannot be moved at all, and a file or folder
// that another program holds open without FILE_SHARE_DELETE (a virus scanner looking at a file
// just written) cannot be renamed until it lets go.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include "platform/files.h"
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
    // `share`: what the holder lets others do meanwhile (child_fixture's hold-file).
    Holder(const TempFolder& dir, const fs::path& path, std::chrono::milliseconds hold, const wchar_t* share = L"")
        : release_(dir / L"holder.release"), process_(CHILD_FIXTURE_EXE, arguments(dir, path, hold, share, release_)) {
        if (wait_for_pid_file(dir / L"holder.pid", 60s) == 0) throw std::runtime_error("the holder never opened the file");
    }
    ~Holder() { process_.kill(); }
    void release() { write_file(release_, ""); }

private:
    // An earlier holder's id file would say that this one has the file before it does, and its
    // release file would let this one go at once.
    static std::vector<std::wstring> arguments(const TempFolder& dir, const fs::path& path,
                                               std::chrono::milliseconds hold, const wchar_t* share,
                                               const fs::path& release) {
        fs::remove(dir / L"holder.pid");
        fs::remove(release);
        return {L"hold-file", path.wstring(), std::to_wstring(hold.count()), (dir / L"holder.pid").wstring(), share,
                release.wstring()};
    }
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
                        "(ERROR_ACCESS_DENIED). Wine lets the rename replace a read-only file. "
                        "FileRetry.WaitsOnlyForWhatPasses shows that such a refusal is reported at once.";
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
                        "is open. Wine renames the folder; ReplacePathRefusesWhileTheFolderIsInUse and "
                        "ReplacePathWaitsForAFolderHeldOpenForAMoment show the refusal and the wait with the "
                        "folder itself held open.";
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

TEST(WindowsFileOps, ReplacePathWaitsForAFolderHeldOpenForAMoment) {
    TempFolder dir;
    write_file((fs::create_directories(dir / L"game"), dir / L"game" / L"old.txt"), "old");
    write_file((fs::create_directories(dir / L"game.staging"), dir / L"game.staging" / L"new.txt"), "new");
    Holder holder(dir, dir / L"game", 1500ms);
    ASSERT_FALSE(MoveFileExW((dir / L"game").c_str(), (dir / L"probe").c_str(), 0)) << "the holder changes nothing";
    auto replaced = replace_path(dir / L"game", dir / L"game.staging");
    ASSERT_TRUE(replaced) << replaced.error();
    EXPECT_EQ(read_file(dir / L"game" / L"new.txt"), "new");
}

TEST(WindowsFileOps, RemovalAndCopyWaitForAFileHeldOpenForAMoment) {
    TempFolder dir;
    write_file(dir / L"held.txt", "held");
    {
        Holder holder(dir, dir / L"held.txt", 1500ms);
        ASSERT_FALSE(DeleteFileW((dir / L"held.txt").c_str())) << "the holder changes nothing";
        EXPECT_FALSE(remove_path(dir / L"held.txt"));
        EXPECT_EQ(platform::entry_kind(dir / L"held.txt"), platform::EntryKind::missing);
    }
    write_file(dir / L"target.txt", "old");
    write_file(dir / L"source.txt", "new");
    Holder holder(dir, dir / L"target.txt", 1500ms, L"read");
    ASSERT_FALSE(CopyFileW((dir / L"source.txt").c_str(), (dir / L"target.txt").c_str(), FALSE))
        << "the holder changes nothing";
    EXPECT_FALSE(copy_file_over(dir / L"source.txt", dir / L"target.txt"));
    EXPECT_EQ(read_file(dir / L"target.txt"), "new");
}

// A scanner that opened a new file with FILE_SHARE_DELETE lets it be deleted, but where the
// deletion cannot take the name away at once, the name stays until the scanner lets go: the
// folder around it is "not empty", and a new file of that name is refused.
TEST(WindowsFileOps, PendingDeletionsAreWaitedOut) {
    TempFolder dir;
    write_file((fs::create_directories(dir / L"staging"), dir / L"staging" / L"scanned.bin"), "data");
    {
        Holder holder(dir, dir / L"staging" / L"scanned.bin", 1500ms, L"all");
        EXPECT_FALSE(remove_path(dir / L"staging"));
        EXPECT_EQ(platform::entry_kind(dir / L"staging"), platform::EntryKind::missing);
    }
    write_file(dir / L"state.json", "old");
    Holder holder(dir, dir / L"state.json", 1500ms, L"all");
    ASSERT_TRUE(DeleteFileW((dir / L"state.json").c_str())) << GetLastError();
    auto file = platform::OutputFile::create(dir / L"state.json");
    ASSERT_TRUE(file) << file.error().message();
    ASSERT_FALSE(file->write_all(std::span<const char>("new", 3)));
    ASSERT_FALSE(file->close());
    EXPECT_EQ(read_file(dir / L"state.json"), "new");
}

// The unpacker (libarchive) makes a read-only file of every archive entry without a write bit,
// and a read-only folder of such a folder; copies carry the attribute along. None of it may stop
// the launcher from flushing, replacing, copying over or removing its own folders.
TEST(WindowsFileOps, ReadOnlyFilesAndFoldersAreNoObstacle) {
    TempFolder dir;
    auto make_tree = [](const fs::path& root, const std::string& content) {
        fs::create_directories(root / L"bin");
        write_file(root / L"bin" / L"tool.exe", content);
        write_file(root / L"readme.txt", content);
        for (const fs::path& entry : {root / L"bin" / L"tool.exe", root / L"readme.txt", root / L"bin"})
            ASSERT_TRUE(SetFileAttributesW(entry.c_str(), FILE_ATTRIBUTE_READONLY)) << entry;
    };
    make_tree(dir / L"game", "old");
    make_tree(dir / L"game.staging", "new");

    auto placed = replace_path_durably(dir / L"game", dir / L"game.staging");
    ASSERT_TRUE(placed) << placed.error();
    EXPECT_EQ(read_file(dir / L"game" / L"bin" / L"tool.exe"), "new");
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().wstring().find(L".old-"), std::wstring::npos)
            << entry.path() << ": the old tree was not removed";

    write_file(dir / L"readme.txt", "newer");
    const std::error_code copied = copy_file_over(dir / L"readme.txt", dir / L"game" / L"readme.txt");
    EXPECT_FALSE(copied) << copied.message();
    EXPECT_EQ(read_file(dir / L"game" / L"readme.txt"), "newer");

    const std::error_code removed = remove_path(dir / L"game");
    EXPECT_FALSE(removed) << removed.message();
    EXPECT_EQ(platform::entry_kind(dir / L"game"), platform::EntryKind::missing);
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
