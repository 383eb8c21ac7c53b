// The desktop shortcut as the shell writes it and reads it back: the launcher, its arguments on
// one line, its folder as the working folder, its first icon and the description.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/windows/shell_link.h"
#include "win_process.h"

namespace palmshore::testing {
namespace {
namespace fs = std::filesystem;

// icon_index starts at -1, so a read that never reached GetIconLocation cannot pass the check for
// 0.
struct LinkFields {
    std::wstring target, arguments, working_folder, icon, description;
    int icon_index = -1;
};

// Read through the shell's own objects, as Explorer reads the shortcut.
LinkFields read_link(const fs::path& link) {
    // If the shell object cannot be created, the fields stay empty and the test's comparisons fail
    // instead of crashing.
    LinkFields fields;
    IShellLinkW* shell_link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&shell_link))))
        return fields;
    IPersistFile* file = nullptr;
    // One buffer is reused for every getter; each result is copied into its field before the next
    // call overwrites it.
    wchar_t text[2048];
    if (SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Load(link.c_str(), STGM_READ))) {
        // SLGP_RAWPATH gives the target as stored, with no environment variables expanded.
        if (SUCCEEDED(shell_link->GetPath(text, 2048, nullptr, SLGP_RAWPATH))) fields.target = text;
        if (SUCCEEDED(shell_link->GetArguments(text, 2048))) fields.arguments = text;
        if (SUCCEEDED(shell_link->GetWorkingDirectory(text, 2048))) fields.working_folder = text;
        if (SUCCEEDED(shell_link->GetIconLocation(text, 2048, &fields.icon_index))) fields.icon = text;
        if (SUCCEEDED(shell_link->GetDescription(text, 2048))) fields.description = text;
    }
    // `file` is null when QueryInterface failed, but `shell_link` is always set by this point.
    if (file != nullptr) file->Release();
    shell_link->Release();
    return fields;
}

TEST(DesktopShortcut, TheShellReadsBackWhatTheLauncherWrote) {
    TempFolder dir;
    // The space and accented letter in the folder name go through the shortcut's quoting and its
    // wide-character storage.
    const fs::path launcher = dir / L"Juegos José" / L"PalmshoreLauncher.exe";
    fs::create_directories(launcher.parent_path());
    write_file(launcher, "launcher");
    const fs::path link = dir / L"Palmshore Native.lnk";
    // The second write replaces the first.
    const std::vector<std::string> first = {"--play", "--home", "D:\\old"};
    // The first write must succeed so that the second one really replaces an existing shortcut.
    ASSERT_TRUE(platform::windows::write_launcher_link(link, launcher, first));
    const std::vector<std::string> arguments = {"--play", "--home", "E:\\", "--portable"};
    auto written = platform::windows::write_launcher_link(link, launcher, arguments);
    ASSERT_TRUE(written) << written.error();

    // COM is set up only around the read, apartment-threaded. read_link has released every
    // interface before CoUninitialize runs.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    const LinkFields fields = read_link(link);
    CoUninitialize();
    // Compared as paths, so the checks do not depend on how the paths are spelled out as strings.
    EXPECT_EQ(fs::path(fields.target), launcher);
    // A drive root keeps its backslash without escaping the closing quotation mark.
    EXPECT_TRUE(fields.arguments == LR"(--play --home "E:\\" --portable)");
    EXPECT_EQ(fs::path(fields.working_folder), launcher.parent_path());
    EXPECT_EQ(fs::path(fields.icon), launcher);
    // Index 0 is the ",0" the shortcut needs, the first icon group that resources_test checks is
    // the window icon.
    EXPECT_EQ(fields.icon_index, 0);
    EXPECT_TRUE(fields.description == L"Palmshore Native");
}

// Option words stay bare and each path is quoted. UTF-8 input comes out as UTF-16 text, and a
// quote inside a path is escaped with a backslash. A trailing backslash is doubled so that it does
// not escape the closing quotation mark.
TEST(DesktopShortcut, OptionWordsStayBareAndPathsAreQuoted) {
    const struct {
        std::vector<std::string> arguments;
        std::wstring line;
    } rows[] = {
        {{"--play", "--home", "C:\\Users\\Jos\xC3\xA9\\Palmshore Native"},
         LR"(--play --home "C:\Users\José\Palmshore Native")"},
        {{"--play", "--home", "C:\\plain", "--portable"}, LR"(--play --home "C:\plain" --portable)"},
        {{"--play", "--home", "C:\\a \"quoted\" name\\"}, LR"(--play --home "C:\a \"quoted\" name\\")"},
    };
    for (const auto& row : rows) {
        // Traced by the path, which every row has at index 2.
        SCOPED_TRACE(row.arguments[2]);
        EXPECT_TRUE(platform::windows::shortcut_arguments(row.arguments) == row.line);
    }
}

}  // namespace
}  // namespace palmshore::testing
