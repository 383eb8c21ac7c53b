// The install stage: what leaves the build folder, and a game folder that is always whole.
#include <gtest/gtest.h>

#include "data_folder/home.h"
#include "pipeline/stage_install.h"
#include "platform/text_case.h"
#include "pinned_folder.h"
#include "support/temp_dir.h"
#include "../system_check/scoped_env.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;
using testing::read_text;
using testing::write_text;

// The rows expect full Unicode lower-casing, where one character may become two code points and
// bytes that are not UTF-8 become the replacement character; an empty name stays empty.
TEST(InstallSelection, LowerCasesNamesByUnicodesFullMapping) {
    const std::vector<std::pair<std::string, std::string>> rows{
        {"PalmshoreNative.EXE", "palmshorenative.exe"},
        {"\xC3\x80\xC3\x89.DLL", "\xC3\xA0\xC3\xA9.dll"},             // À É
        {"\xC4\xB0", "i\xCC\x87"},                                      // İ becomes i and a combining dot
        {"\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82"},                       // ΟΣ: a final sigma
        {"\xE2\x84\xAA", "k"},                                          // the Kelvin sign
        {std::string("a\xFF", 2), "a\xEF\xBF\xBD"},                     // not UTF-8: U+FFFD
        {"", ""},
    };
    for (const auto& [name, lower] : rows) {
        // Each failing expectation is labelled with its input name, so one bad row can be told
        // from the others.
        SCOPED_TRACE(name);
        EXPECT_EQ(platform::lower_case(name), lower);
    }
}

// The rows show selection by whole name, ignoring case: the program, any name ending in ".dll",
// and the coefficients file. "libgame.dll.a" and "PalmshoreNative.exe.manifest" show that only the
// last suffix counts, and a bare "dll" without a dot is refused.
TEST(InstallSelection, TakesTheProgramEveryDllAndTheDspCoefficients) {
    const std::vector<std::pair<std::string, bool>> rows{
        {"PalmshoreNative.exe", true}, {"PALMSHORENATIVE.EXE", true}, {"SDL3.dll", true},
        {"zlib1.DLL", true},           {"dsp_coef.bin", true},        {"DSP_COEF.BIN", true},
        {"libgame.dll.a", false},      {"main.obj", false},           {"PalmshoreNative.pdb", false},
        {"build.ninja", false},        {"dll", false},                {"PalmshoreNative.exe.manifest", false},
    };
    for (const auto& [name, selected] : rows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(is_installed_file_name(name), selected);
    }
}

// Each test gets its own temporary folder laid out like a home, with the build output, the disc
// and the game folder under it.
class InstallGame : public ::testing::Test {
protected:
    testing::TempDir dir;
    Home home{dir / "home", false};
    fs::path build = dir / "home/build/native";
    fs::path disc = dir / "home/disc/RTQP4K";
    fs::path game = dir / "home/game";
    testing::ScopedEnv env;

    // Beside the three wanted files, SetUp plants entries that must stay behind: an archive, a DLL
    // inside a subfolder, and a folder whose name ends in ".dll". The wii_bootstrap tree is
    // expected to be copied whole.
    void SetUp() override {
        env.set("LOCALAPPDATA", (dir / "appdata").string());
        write_text(build / "PalmshoreNative.exe", "game v2");
        write_text(build / "SDL3.DLL", "sdl");
        write_text(build / "dsp_coef.bin", "coef");
        write_text(build / "libfoo.a", "archive");
        write_text(build / "CMakeFiles/inner.dll", "not at the top");
        write_text(build / "wii_bootstrap/boot/data.bin", "boot");
        // A folder named like a DLL must be skipped because only files are taken; the first
        // install test expects it to be absent.
        fs::create_directories(build / "folder.dll");
    }
};

// The game folder already holds a file from an older install and an older program. Afterwards only
// the new selection remains, so the folder is replaced rather than merged into.
TEST_F(InstallGame, CopiesTheSelectedFilesAndTheBootstrapIntoAFreshGameFolder) {
    write_text(game / "old-only.dll", "from an earlier install");
    write_text(game / "PalmshoreNative.exe", "game v1");

    // install_game's result is false on failure, and error() then holds the message.
    auto installed = install_game(home, build, disc);
    ASSERT_TRUE(installed) << installed.error();

    std::vector<std::string> names;
    // Names are collected relative to the game folder and sorted, so the comparison does not
    // depend on listing order.
    for (const auto& entry : fs::recursive_directory_iterator(game))
        names.push_back(entry.path().lexically_relative(game).string());
    std::sort(names.begin(), names.end());
    // The list shows SDL3.DLL keeping its case, libfoo.a, CMakeFiles/inner.dll and folder.dll left
    // out, and old-only.dll gone.
    EXPECT_EQ(names, (std::vector<std::string>{"PalmshoreNative.exe", "SDL3.DLL", "dsp_coef.bin", "wii_bootstrap",
                                               "wii_bootstrap/boot", "wii_bootstrap/boot/data.bin"}));
    EXPECT_EQ(read_text(game / "PalmshoreNative.exe"), "game v2");
    // Nothing is left beside the game folder.
    for (const auto& entry : fs::directory_iterator(dir / "home"))
        EXPECT_EQ(entry.path().filename().string().find("game."), std::string::npos) << entry.path();
    // The home here is not portable, so no marker is written.
    EXPECT_FALSE(fs::exists(dir / "home/portable.txt"));
}

// The build folder is listed without following links; a link with a selected name still counts
// by what it leads to.
TEST_F(InstallGame, ALinkToAFileIsCopiedAsTheFileAndALinkToAFolderIsLeft) {
    // linked.dll is a link to a file, so it is copied as a plain file. folderlink.dll has a
    // selected name but leads to a folder, so it is not copied; symlink_status catches even a link
    // left behind.
    write_text(dir / "elsewhere/real.dll", "linked");
    fs::create_symlink(dir / "elsewhere/real.dll", build / "linked.dll");
    fs::create_directory_symlink(dir / "elsewhere", build / "folderlink.dll");
    auto installed = install_game(home, build, disc);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(read_text(game / "linked.dll"), "linked");
    EXPECT_FALSE(fs::is_symlink(game / "linked.dll"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(game / "folderlink.dll")));
}

TEST_F(InstallGame, APortableHomeGetsItsMarker) {
    home.portable = true;
    ASSERT_TRUE(install_game(home, build, disc));
    EXPECT_TRUE(fs::is_regular_file(dir / "home/portable.txt"));
}

// When the program is missing, the install fails before touching the game folder, and the message
// names the path it expected.
TEST_F(InstallGame, WithoutAProgramNothingChanges) {
    write_text(game / "PalmshoreNative.exe", "game v1");
    fs::remove(build / "PalmshoreNative.exe");
    auto installed = install_game(home, build, disc);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), "The build did not produce " + (build / "PalmshoreNative.exe").string());
    EXPECT_EQ(read_text(game / "PalmshoreNative.exe"), "game v1");
}

TEST_F(InstallGame, AGameFolderThatCannotBeMovedStaysWholeUntilItCanBe) {
    write_text(game / "PalmshoreNative.exe", "game v1");
    // PinnedFolder makes the game folder unmovable in whatever way this platform allows; where it
    // cannot, the test is skipped.
    testing::PinnedFolder pinned(game);
    if (!pinned.pinned()) GTEST_SKIP() << "no way to pin a folder here";
    auto installed = install_game(home, build, disc);
    ASSERT_FALSE(installed);
    // An immutable folder refuses the rename; a read-only home refuses the staging folder first.
    EXPECT_EQ(installed.error(), pinned.immutable() ? "Cannot move " + game.string() +
                                                          " aside (is the game or a file in it still open?): Operation "
                                                          "not permitted"
                                                    : "Cannot create " + (dir / "home/game.staging").string() +
                                                          ": Permission denied");
    // After the pin is released, the old game is still whole. The retry then succeeds, which shows
    // the failed attempt left nothing that blocks the next one.
    pinned.release();
    EXPECT_EQ(read_text(game / "PalmshoreNative.exe"), "game v1");
    // Exactly one entry proves that no partial copy landed in the game folder.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(game), fs::directory_iterator()).size(), 1u);

    auto again = install_game(home, build, disc);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(read_text(game / "PalmshoreNative.exe"), "game v2");
}

}  // namespace
}  // namespace palmshore
