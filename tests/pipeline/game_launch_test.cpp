// Starting the game and the desktop shortcut, with real processes and the desktop's own launcher
// (gio launch) reading the shortcut.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include "pipeline/game_launch.h"
#include "process_probe.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "system_check/scoped_env.h"

namespace palmshore {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Path of a helper program supplied by the build; the shortcut tests copy it in as the launcher,
// and launch_as_the_desktop_would reads back the arguments it records, followed by the folder it
// ran in.
const fs::path fixture = CHILD_FIXTURE;

// A game that notes its pid, start time and folder, then runs for a minute.
void install_fixture_game(const Home& home) {
    // The script lives where play_game looks for the game. Its final exec replaces the shell with
    // sleep, so the pid written to game.pid stays the pid of the running process that end_game
    // later kills.
    const fs::path game = installed_game_path(home);
    testing::write_text(game, "#!/bin/sh\n"
                              "cd \"$(dirname \"$0\")\"\n"
                              "echo \"$$ $(cut -d' ' -f22 /proc/$$/stat)\" > game.pid\n"
                              "pwd > game.cwd\n"
                              "exec sleep 60\n");
    // Owner execute permission is what lets play_game start the file; the "not executable" refusal
    // row writes the same kind of script without this step.
    fs::permissions(game, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// The game's process, once it has written it down.
testing::FixtureProcess started_game(const Home& home) {
    const fs::path pid_file = home.path / "game" / "game.pid";
    // EXPECT rather than ASSERT, because a fatal assertion cannot return a value here; on a
    // timeout or an empty file the function falls through to a default FixtureProcess, which
    // callers guard with a pid check.
    EXPECT_TRUE(testing::wait_for_processes(pid_file, 1)) << "the game did not start";
    auto processes = testing::read_pid_file(pid_file);
    return processes.empty() ? testing::FixtureProcess{} : processes.front();
}

void end_game(const testing::FixtureProcess& game) {
    // The pid > 0 guard matters: kill with 0 signals the caller's whole process group, and a
    // negative pid signals a group. SIGKILL ends the minute-long sleep so it does not outlive the
    // test.
    if (game.pid > 0 && testing::is_running(game)) ::kill(game.pid, SIGKILL);
}

// The first four rows leave no regular file at the game path and must give the "not installed"
// message. The last two are real files that fail when started, and their messages carry the
// system's error text for EACCES and ENOEXEC.
TEST(PlayGame, RefusesWhatIsNotAnInstalledGame) {
    TempDir dir;
    struct Row {
        const char* name;
        void (*prepare)(const fs::path& game);
        std::string message;
    };
    const Row rows[] = {
        {"nothing there", [](const fs::path&) {}, "The game is not installed yet."},
        {"a folder of that name", [](const fs::path& game) { fs::create_directories(game); }, "The game is not installed yet."},
        {"a link to a folder",
         [](const fs::path& game) {
             fs::create_directories(game.parent_path() / "elsewhere");
             fs::create_directory_symlink("elsewhere", game);
         },
         "The game is not installed yet."},
        {"a dangling link",
         [](const fs::path& game) {
             fs::create_directories(game.parent_path());
             fs::create_symlink("missing", game);
         },
         "The game is not installed yet."},
        {"not executable", [](const fs::path& game) { testing::write_text(game, "#!/bin/sh\n"); },
         "Cannot start the game: Permission denied"},
        {"not a program",
         [](const fs::path& game) {
             // The literal is split so the hex escape does not swallow the E, which is a hex
             // digit; 1 + 18 characters make the 19 bytes passed.
             testing::write_text(game, std::string("\x7f" "ELF-but-not-really", 19));
             fs::permissions(game, fs::perms::owner_all);
         },
         "Cannot start the game: Exec format error"},
    };
    // Each row gets a fresh numbered home, so what one row's prepare left behind cannot change the
    // next row's result.
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Home home{dir / std::to_string(index++), false};
        row.prepare(installed_game_path(home));
        auto started = play_game(home);
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(), row.message);
        // Only the "nothing there" and "a folder of that name" rows also check that
        // create_desktop_shortcut refuses with the same message; the link rows and the
        // start-failure rows do not test the shortcut.
        if (std::string(row.name).find("link") == std::string::npos && row.message.starts_with("The game")) {
            auto shortcut = create_desktop_shortcut(home, fixture);
            ASSERT_FALSE(shortcut);
            EXPECT_EQ(shortcut.error(), "The game is not installed yet.");
        }
    }
}

TEST(PlayGame, TheGameRunsOnInASessionOfItsOwn) {
    TempDir dir;
    const Home home{dir / "home", false};
    install_fixture_game(home);
    ASSERT_TRUE(play_game(home));
    const auto game = started_game(home);
    ASSERT_GT(game.pid, 0);
    EXPECT_TRUE(testing::is_running(game));
    // getsid(0) and getpgid(0) give this test's own session and group. A match would mean signals
    // sent to the launcher's group or session, such as a terminal hangup, also reach the game.
    EXPECT_NE(::getsid(game.pid), ::getsid(0)) << "the game shares the launcher's session";
    EXPECT_NE(::getpgid(game.pid), ::getpgid(0)) << "the game shares the launcher's process group";
    // game.cwd holds pwd output, so it ends in a newline.
    EXPECT_EQ(testing::read_text(home.path / "game" / "game.cwd"), (home.path / "game").string() + "\n");
    end_game(game);
}

// The `play` command of the real launcher: it returns at once and the game keeps running.
TEST(PlayCommand, StartsTheGameAndReturnsAtOnce) {
    TempDir dir;
    const Home home{dir / "home", false};
    // With no game installed, play exits with 1, prints "error: " plus the message on stderr, and
    // prints nothing on stdout.
    auto missing = testing::run_launcher({"--home", home.path.string(), "play"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "error: The game is not installed yet.\n");
    EXPECT_EQ(missing.out, "");

    install_fixture_game(home);
    // The extra "ignored" argument after play must not make the command fail.
    auto played = testing::run_launcher({"--home", home.path.string(), "play", "ignored"});
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.out, "");
    EXPECT_EQ(played.err, "");
    const auto game = started_game(home);
    EXPECT_TRUE(testing::is_running(game)) << "the game ended with the launcher";
    end_game(game);
}

// What the desktop would start from the shortcut: gio launch reads it with GLib's own rules.
std::vector<std::string> launch_as_the_desktop_would(const fs::path& shortcut, const fs::path& record) {
    // The environment variable tells the fixture launcher where to write the arguments it
    // receives.
    auto launched = testing::run_program("/usr/bin/gio", {"launch", shortcut.string()},
                                         {.env = {{"PALMSHORE_FIXTURE_ARGS_FILE", record.string()}}});
    EXPECT_EQ(launched.status, 0) << launched.err;
    // Polls for up to 1000 × 10 ms = 10 s for the record, then waits 50 ms more, because the file
    // can appear before the fixture has finished writing it.
    for (int wait = 0; wait < 1000 && !fs::exists(record); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string text = testing::read_text(record);
    std::vector<std::string> words;
    // Each word ends with a NUL byte, so "a\0b\0" yields {"a", "b"}; text after the last NUL is
    // dropped.
    for (std::size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        words.push_back(text.substr(start, end - start));
    // Removing the record keeps the next call's existence check from seeing the previous launch's
    // file.
    fs::remove(record);
    return words;
}

TEST(DesktopShortcut, StartsTheLauncherWithExactlyTheHomePath) {
    if (!fs::exists("/usr/bin/gio")) GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    TempDir dir;
    testing::ScopedEnv env;
    // With HOME and XDG_CONFIG_HOME under the temporary folder and no user-dirs.dirs there, the
    // shortcut is expected at dir/user/Desktop.
    env.set("HOME", (dir / "user").string());
    env.set("XDG_CONFIG_HOME", (dir / "config").string());
    // The launcher itself lies in a folder whose name needs quoting too.
    const fs::path launcher = dir / "Games \"Palm\" $shore" / "PalmshoreLauncher";
    fs::create_directories(launcher.parent_path());
    fs::copy_file(fixture, launcher);

    // The names contain characters that desktop-entry Exec quoting, the shell or the % field codes
    // would otherwise interpret, plus multi-byte UTF-8 and a tab.
    const std::string tricky[] = {
        "home with blanks",
        "quote \"double\" and 'single'",
        "back\\slash, $HOME, `date` and 100% %f",
        "non-ASCII J\xC3\xB6ga \xC3\xB1" "and\xC3\xBA \xE6\x97\xA5\xE6\x9C\xAC",
        "tab\tand; & | < > ~ * ? # ( )",
    };
    const fs::path shortcut = dir / "user" / "Desktop" / "Palmshore Native.desktop";
    // Both passes write the same shortcut file, so every case also replaces the previous shortcut.
    for (const bool portable : {false, true}) {
        for (const std::string& name : tricky) {
            SCOPED_TRACE(name + (portable ? " (portable)" : ""));
            const Home home{dir / name, portable};
            install_fixture_game(home);
            ASSERT_TRUE(create_desktop_shortcut(home, launcher));
            struct stat info {};
            ASSERT_EQ(::stat(shortcut.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0755u);
            // This is the argv after the program name: --play, --home and the exact path,
            // --portable only for portable homes, then the fixture's working directory, which must
            // be the launcher's folder.
            std::vector<std::string> expected{"--play", "--home", home.path.string()};
            if (portable) expected.emplace_back("--portable");
            expected.push_back(launcher.parent_path().string());  // the folder it runs in
            EXPECT_EQ(launch_as_the_desktop_would(shortcut, dir / "record"), expected);
        }
    }
    // The only entry left must be the shortcut itself, so no temporary file may remain after any
    // of the ten writes.
    EXPECT_EQ(std::distance(fs::directory_iterator(shortcut.parent_path()), fs::directory_iterator{}), 1)
        << "a temporary file was left on the desktop";
}

TEST(DesktopShortcut, GoesToTheUsersDesktopFolderAndReplacesTheOldOne) {
    TempDir dir;
    testing::ScopedEnv env;
    env.set("HOME", (dir / "user").string());
    // With XDG_CONFIG_HOME unset, user-dirs.dirs is looked for under $HOME/.config.
    env.set("XDG_CONFIG_HOME", std::nullopt);
    const Home home{dir / "home", false};
    install_fixture_game(home);

    // Without user-dirs.dirs: ~/Desktop, created when missing.
    ASSERT_TRUE(create_desktop_shortcut(home, "/opt/palm/PalmshoreLauncher"));
    const std::string entry = testing::read_text(dir / "user" / "Desktop" / "Palmshore Native.desktop");
    // Both the launcher and the home are double-quoted in the Exec line, and --play comes before
    // --home.
    EXPECT_NE(entry.find("\nExec=\"/opt/palm/PalmshoreLauncher\" --play --home \"" + home.path.string() + "\"\n"),
              std::string::npos)
        << entry;
    EXPECT_NE(entry.find("\nPath=/opt/palm\n"), std::string::npos);
    EXPECT_NE(entry.find("\nName=Palmshore Native\n"), std::string::npos);

    // The desktop folder that the user's session names, in its own shell quoting.
    testing::write_text(dir / "user" / ".config" / "user-dirs.dirs",
                        "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                        "XDG_DESKTOP_DIR=\"$HOME/Mon \\\"Bureau\\\"\"\n");
    const fs::path named = dir / "user" / "Mon \"Bureau\"" / "Palmshore Native.desktop";
    testing::write_text(named, "an old shortcut");
    // A portable home appends --portable after the quoted home path, and the existing file's
    // content is overwritten.
    ASSERT_TRUE(create_desktop_shortcut(Home{home.path, true}, "/opt/palm/PalmshoreLauncher"));
    const std::string replaced = testing::read_text(named);
    EXPECT_NE(replaced.find("--home \"" + home.path.string() + "\" --portable\n"), std::string::npos) << replaced;

    // An absolute XDG_DESKTOP_DIR value, without $HOME, is used as given.
    testing::write_text(dir / "user" / ".config" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + (dir / "abs").string() + "\"\n");
    ASSERT_TRUE(create_desktop_shortcut(home, "/opt/palm/PalmshoreLauncher"));
    EXPECT_TRUE(fs::exists(dir / "abs" / "Palmshore Native.desktop"));
}

}  // namespace
}  // namespace palmshore
