// However the launcher dies, every build tool it started ends within about 2 seconds, while the
// game it started keeps running. launcher_standin plays the launcher.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "data_folder/home.h"
#include "process_probe.h"
#include "support/temp_dir.h"

namespace palmshore {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

pid_t start_standin(const std::vector<std::string>& arguments) {
    const pid_t child = ::fork();
    if (child == 0) {
        // Its own process group, as a job started from a shell is.
        ::setpgid(0, 0);
        std::vector<std::string> words{LAUNCHER_STANDIN};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        ::execv(LAUNCHER_STANDIN, argv.data());
        ::_exit(127);
    }
    return child;
}

TEST(LauncherDeath, EndsEveryBuildToolAndItsChildrenButNotTheGame) {
    struct Row {
        const char* name;
        int signal_number;
        bool whole_group;  // sent to the launcher's process group, as a terminal does
    };
    const Row rows[] = {
        {"kill -9 of the launcher", SIGKILL, false},
        {"Ctrl+C at the terminal", SIGINT, true},
        {"the terminal closed", SIGHUP, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing::TempDir dir;
        const Home home{dir / "home", false};
        testing::write_text(installed_game_path(home),
                            "#!/bin/sh\necho \"$$ $(cut -d' ' -f22 /proc/$$/stat)\" > \"$(dirname \"$0\")/game.pid\"\n"
                            "exec sleep 60\n");
        fs::permissions(installed_game_path(home), fs::perms::owner_all);
        const std::string pidfile = "pidfile=" + (dir / "tree").string();
        // Three generations of build tools: the second in a process group of its own (as Ninja
        // puts a compiler), the third in a session of its own; none of them minds SIGTERM.
        const pid_t launcher = start_standin({"--home", home.path.string(), pidfile, "ignore-signals", "spawn{", pidfile,
                                              "new-group", "ignore-signals", "spawn{", pidfile, "new-session",
                                              "ignore-signals", "sleep=60000", "}", "sleep=60000", "}", "sleep=60000"});
        ASSERT_GT(launcher, 0);
        ASSERT_TRUE(testing::wait_for_processes(dir / "tree", 3));
        ASSERT_TRUE(testing::wait_for_processes(home.path / "game" / "game.pid", 1));
        const auto tree = testing::read_pid_file(dir / "tree");
        const auto game = testing::read_pid_file(home.path / "game" / "game.pid").front();

        ::kill(row.whole_group ? -launcher : launcher, row.signal_number);
        int status = 0;
        ::waitpid(launcher, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the stand-in was not killed";

        const auto deadline = std::chrono::steady_clock::now() + 2s;
        while (!testing::still_running(tree).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        EXPECT_EQ(testing::still_running(tree), "") << "build tools outlived the launcher by 2 s";
        EXPECT_TRUE(testing::is_running(game)) << "the game ended with the launcher";
        ::kill(game.pid, SIGKILL);
    }
}

}  // namespace
}  // namespace palmshore
