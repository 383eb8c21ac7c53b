/*
 * Tests how the launcher chooses its data folder. resolve_home takes a given folder first, then an
 * absolute folder remembered in launcher-location.txt inside the base folder, and otherwise the
 * base folder under LOCALAPPDATA. remember_home writes that file, or removes it when the base
 * folder is chosen. The remaining helpers place the portable marker, the game config and the
 * installed program relative to the chosen home.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "data_folder/home.h"
#include "support/temp_dir.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Points LOCALAPPDATA (the base folder's root) at a temporary folder for one test.
class HomeTest : public ::testing::Test {
protected:
    // setenv with overwrite set to 1 replaces any inherited value, so base() below names the
    // folder resolve_home computes.
    void SetUp() override { ::setenv("LOCALAPPDATA", root.path().c_str(), 1); }
    void TearDown() override { ::unsetenv("LOCALAPPDATA"); }
    fs::path base() const { return root.path() / "PalmshoreNative"; }
    TempDir root;
};

TEST_F(HomeTest, ChoosesTheGivenThenTheRememberedThenTheBaseFolder) {
    EXPECT_EQ(resolve_home(std::nullopt, false).path, base());

    // The surrounding spaces and the \r\n are trimmed, and the remembered folder is not checked on
    // disk.
    write_text(base() / "launcher-location.txt", "  /games/palmshore \r\n");
    EXPECT_EQ(resolve_home(std::nullopt, false).path, "/games/palmshore");  // need not exist
    EXPECT_EQ(resolve_home(std::string("/elsewhere"), true).path, "/elsewhere");
    EXPECT_TRUE(resolve_home(std::string("/elsewhere"), true).portable);

    // A relative path, an empty file and bytes that are not UTF-8 are each ignored in favor of the
    // base folder.
    write_text(base() / "launcher-location.txt", "relative-folder");
    EXPECT_EQ(resolve_home(std::nullopt, false).path, base());
    write_text(base() / "launcher-location.txt", "");
    EXPECT_EQ(resolve_home(std::nullopt, false).path, base());
    // Saved by hand in a legacy code page: not text, so the default.
    write_text(base() / "launcher-location.txt", "/jeux/donn\xe9" "es");
    EXPECT_EQ(resolve_home(std::nullopt, false).path, base());
}

TEST_F(HomeTest, MakesARelativeHomeAbsoluteWithoutTouchingTheDisk) {
    // The relative value is joined to the current folder as written, and ".." is not collapsed.
    EXPECT_EQ(resolve_home(std::string("data/../x"), false).path, fs::current_path() / "data/../x");
}

TEST(HomeWithoutLocalAppData, UsesTheCurrentFolder) {
    ::unsetenv("LOCALAPPDATA");
    ::unsetenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // The value is copied before unsetenv, since the pointer returned by getenv need not survive
    // changes to the environment.
    std::string saved = home ? home : "";
    ::unsetenv("HOME");
    // With no LOCALAPPDATA, XDG_DATA_HOME or HOME, the base folder is relative to ".".
    // resolve_home then prefixes the current folder and keeps the "." component.
    EXPECT_EQ(base_folder(), fs::path(".") / "PalmshoreNative");
    EXPECT_EQ(resolve_home(std::nullopt, false).path, fs::current_path() / "." / "PalmshoreNative");
    if (home) ::setenv("HOME", saved.c_str(), 1);
}

TEST_F(HomeTest, RemembersAFolderAndForgetsTheBaseFolder) {
    const Home chosen{root.path() / "my data", false};
    ASSERT_TRUE(remember_home(chosen));
    EXPECT_EQ(read_text(base() / "launcher-location.txt"), (root.path() / "my data").string());
    EXPECT_EQ(resolve_home(std::nullopt, false).path, chosen.path);

    // Choosing the base folder deletes the file instead of writing the base folder's path into it.
    ASSERT_TRUE(remember_home(Home{base(), false}));
    EXPECT_FALSE(fs::exists(base() / "launcher-location.txt"));

    // The base folder chosen with a trailing separator is still the base folder.
    ASSERT_TRUE(remember_home(chosen));
    // base() / "" adds a trailing separator, and the result must still be recognized as the base
    // folder.
    ASSERT_TRUE(remember_home(Home{base() / "", false}));
    EXPECT_FALSE(fs::exists(base() / "launcher-location.txt"));
}

TEST_F(HomeTest, PortableMarkerOnlyForPortableHomes) {
    const Home portable{root.path() / "p", true};
    ASSERT_TRUE(write_portable_marker(portable));
    EXPECT_EQ(read_text(portable.path / "portable.txt"),
              "Palmshore Native portable install: the game keeps its settings and saves in UserData\\.\n");

    write_text(root.path() / "q/portable.txt", "earlier");
    // For a home that is not portable the call succeeds without writing, so the earlier text
    // stays.
    ASSERT_TRUE(write_portable_marker(Home{root.path() / "q", false}));
    EXPECT_EQ(read_text(root.path() / "q/portable.txt"), "earlier");
}

TEST_F(HomeTest, GameFilesLiveInTheHomeOrTheBaseFolder) {
    EXPECT_EQ(game_config_path(Home{"/h", true}), fs::path("/h/UserData/Config.toml"));
    // Homes that are not portable keep Config.toml in the base folder rather than under UserData.
    // The installed program sits under the home's game folder.
    EXPECT_EQ(game_config_path(Home{"/h", false}), base() / "Config.toml");
    EXPECT_EQ(installed_game_path(Home{"/h", false}), fs::path("/h/game/PalmshoreNative.exe"));
}

}  // namespace
}  // namespace palmshore
