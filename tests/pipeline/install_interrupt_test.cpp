// An install that does not end by itself: a second launcher beside it, Ctrl+C, and kill -9 at
// random moments. Whatever happens, no tool of the run is left behind, and the next install
// finishes with a valid state and a game folder that is whole.
#include <gtest/gtest.h>

#include <signal.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "data_folder/state.h"
#include "util/file_ops.h"
#include "util/path_text.h"
#include "util/replace_leftovers.h"

#include "install_test_support.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;
namespace fixture = testing::pipeline_fixture;
using namespace std::chrono_literals;
using testing::describe;
using testing::stage_names;

class InstallInterrupted : public ::testing::Test {
protected:
    testing::TempDir dir;
    testing::InstallHome home{dir};

    void expect_whole(const std::string& context) {
        const auto state_file = home.path / "launcher-state.json";
        if (fs::exists(state_file)) {
            EXPECT_TRUE(parse_state(testing::read_text(state_file))) << context << ": the state is not valid";
        }
        // A kill between the two renames of a replacement leaves no game folder, only the previous
        // one moved aside, which the next run puts back; never a mixture, never nothing.
        auto tree = testing::game_tree(home.game());
        if (!fs::exists(home.game())) {
            const auto aside = aside_copies(home.game());
            ASSERT_FALSE(aside.empty()) << context << ": no game folder and no copy of it";
            tree = testing::game_tree(aside.front());
        }
        EXPECT_EQ(tree, testing::complete_game_tree()) << context << ": the game folder is not whole";
    }

    // What replacements may leave beside the disc and game folders until the next run clears it.
    std::vector<fs::path> leftovers() const {
        std::vector<fs::path> found;
        for (const fs::path& folder : {home.game(), home.disc()}) {
            for (fs::path& copy : aside_copies(folder)) found.push_back(std::move(copy));
            if (fs::exists(path_with_suffix(folder, ".staging"))) found.push_back(path_with_suffix(folder, ".staging"));
        }
        return found;
    }
};

// A kill between the two renames of a replacement (the previous folder moved aside, the new one not
// yet in): the next run puts the previous one back before its first stage, so the game can be
// played while it works, and once it finishes no aside copy or staging folder is left. With a
// stale older aside copy beside it, the newest one is the one that comes back.
TEST_F(InstallInterrupted, AKillBetweenTheTwoRenamesOfAReplacementLosesNothing) {
    auto first = home.install();
    ASSERT_EQ(first.status, 0) << describe(first);
    struct Row {
        const char* name;
        fs::path folder;
        std::function<void()> change;  // makes the next install replace the folder
        const char* restored_in;       // the stage header before the "Restored" line, or none
    };
    const std::vector<Row> rows{
        {"the game folder", home.game(), [] {}, nullptr},
        {"the disc folder", home.disc(),
         [&] { fs::last_write_time(home.image, fs::last_write_time(home.image) + std::chrono::seconds(1)); },
         "== Extracting the game data from your disc\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto whole = testing::game_tree(row.folder);
        row.change();

        auto killing = home.background_options();
        testing::use_file_call_probe(killing.program, dir / "calls.log",
                                     "/" + path_text(row.folder.filename()) + ".old-");
        auto killed = home.install_in_background(killing).run->wait(testing::install_time_limit);
        ASSERT_EQ(killed.status, -1) << describe(killed);
        EXPECT_EQ(testing::wait_until_gone(home.marker, 5s), std::vector<pid_t>{});
        ASSERT_FALSE(fs::exists(row.folder)) << "the kill did not fall between the renames";
        const auto aside = aside_copies(row.folder);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(testing::game_tree(aside.front()), whole);
        // What earlier runs may have left as well: an older aside copy that could not be deleted.
        const fs::path stale = path_with_suffix(row.folder, ".old-1000");
        testing::write_text(stale / "stale.txt", "an older copy\n");

        if (!row.restored_in) {
            // The game is back while the next run works, before any stage of it has finished.
            testing::write_text(home.path / "source/runtime/src/after_the_kill.cpp", "\n");
            auto hanging = home.background_options();
            hanging.program.env["PALMSHORE_FIXTURE_DOTNET_HANG"] = "translate-recursive";
            testing::BackgroundInstall install = home.install_in_background(hanging);
            ASSERT_TRUE(install.run->wait_for_err("   hanging in translate-recursive\n", testing::install_time_limit))
                << install.run->err();
            EXPECT_EQ(testing::game_tree(row.folder), whole);
            const std::string err = install.run->err();
            const auto restored = err.find(fmt::format("   Restored {} from {}\n", row.folder.string(), aside.front().string()));
            EXPECT_LT(restored, err.find("== ")) << err;
            install.run->signal_group(SIGKILL);
            install.run->wait(30s);
            EXPECT_EQ(testing::wait_until_gone(home.marker, 5s), std::vector<pid_t>{});
        }

        auto next = home.install();
        ASSERT_EQ(next.status, 0) << describe(next);
        if (row.restored_in) {
            const auto restored =
                next.err.find(fmt::format("   Restored {} from {}\n", row.folder.string(), aside.front().string()));
            ASSERT_NE(restored, std::string::npos) << next.err;
            EXPECT_EQ(next.err.rfind("== ", restored), next.err.find(row.restored_in)) << next.err;
        }
        EXPECT_NE(next.err.find(fmt::format("   Removed {}\n", stale.string())), std::string::npos) << next.err;
        EXPECT_EQ(testing::game_tree(row.folder), whole);
        EXPECT_EQ(leftovers(), std::vector<fs::path>{});
    }
    auto game = home.play();
    EXPECT_EQ(game.status, 0) << describe(game);
}

TEST_F(InstallInterrupted, ASecondInstallFailsAtOnceAndCtrlCEndsTheFirstWithItsTools) {
    auto options = home.background_options();
    options.program.env["PALMSHORE_FIXTURE_DOTNET_HANG"] = "translate-recursive";
    testing::BackgroundInstall install = home.install_in_background(options);
    testing::BackgroundRun& first = *install.run;
    ASSERT_TRUE(first.wait_for_err("   hanging in translate-recursive\n", testing::install_time_limit)) << first.err();
    install.server.reset();
    ASSERT_FALSE(testing::processes_with_env(home.marker).empty());

    auto second = home.install();
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err,
              "error: Downloading the build tools and the code failed: Another Palmshore Native launcher is already "
              "building in this folder. Close it or wait for it to finish.\nCheck the internet connection. Retry "
              "resumes the download where it stopped.\n");

    // What a terminal does on Ctrl+C: SIGINT to its foreground process group.
    first.signal_group(SIGINT);
    auto ended = first.wait(30s);
    EXPECT_EQ(ended.status, -1) << describe(ended);
    EXPECT_EQ(testing::wait_until_gone(home.marker, 5s), std::vector<pid_t>{});

    auto resumed = home.install();
    ASSERT_EQ(resumed.status, 0) << describe(resumed);
    EXPECT_EQ(testing::skipped_stages(resumed.err), (std::set<std::string>{stage_names[0], stage_names[1]}));
}

// The user's own files beside the game: a save and the settings, in the base folder and, for a
// portable home, in its UserData folder. An install that succeeds, one that fails and one killed
// in the middle of replacing the game leave every byte of them as it was.
TEST_F(InstallInterrupted, TheUsersSavesAndSettingsComeThroughEveryInstallUnchanged) {
    using namespace std::string_literals;
    const std::string save_bytes = "SAVE\0\x01\xff\r\n slot 1"s;
    // Those of the base folder stay in the list for the portable home's runs: its installs must
    // leave them alone too.
    std::map<fs::path, std::string> user_files;
    for (const bool portable : {false, true}) {
        SCOPED_TRACE(portable ? "portable home" : "settings in the base folder");
        const std::vector<std::string> extra = portable ? std::vector<std::string>{"--portable"} : std::vector<std::string>{};
        const fs::path user_folder = portable ? home.path / "UserData" : home.base;
        auto first = home.install_in_background(home.background_options(), extra).run->wait(testing::install_time_limit);
        ASSERT_EQ(first.status, 0) << describe(first);

        // The settings as the game and its player left them: the launcher's dvd_root among the
        // player's own keys and comments.
        const fs::path config = user_folder / "Config.toml";
        std::string settings = testing::read_text(config);
        settings = "# my settings\n[video]\nfullscreen = true # keep\n\n" + settings + "\n[audio]\nvolume = 0.8\n";
        testing::write_text(config, settings);
        const fs::path save = user_folder / "saves" / "slot 1.sav";
        testing::write_text(save, save_bytes);
        user_files[config] = settings;
        user_files[save] = save_bytes;
        auto expect_unchanged = [&](const std::string& after) {
            for (const auto& [path, bytes] : user_files)
                EXPECT_EQ(testing::read_text(path), bytes) << path.string() << " after " << after;
        };

        auto succeeded = home.install_in_background(home.background_options(), extra).run->wait(testing::install_time_limit);
        EXPECT_EQ(succeeded.status, 0) << describe(succeeded);
        expect_unchanged("a successful install");

        testing::write_text(home.path / "source/runtime/src/broken.cpp", "this is not C++\n");
        auto failed = home.install_in_background(home.background_options(), extra).run->wait(testing::install_time_limit);
        EXPECT_EQ(failed.status, 1) << describe(failed);
        fs::remove(home.path / "source/runtime/src/broken.cpp");
        expect_unchanged("a failed install");

        auto killing = home.background_options();
        testing::use_file_call_probe(killing.program, dir / "calls.log", "/game.old-");
        auto killed = home.install_in_background(killing, extra).run->wait(testing::install_time_limit);
        EXPECT_EQ(killed.status, -1) << describe(killed);
        expect_unchanged("a killed install");

        auto after = home.install_in_background(home.background_options(), extra).run->wait(testing::install_time_limit);
        EXPECT_EQ(after.status, 0) << describe(after);
        expect_unchanged("the install after the kill");
    }
}

TEST_F(InstallInterrupted, KilledAtThirtyRandomMomentsLeavesNoToolAndTheNextInstallFinishes) {
    const auto started = std::chrono::steady_clock::now();
    auto first = home.install();
    ASSERT_EQ(first.status, 0) << describe(first);
    const auto full = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);

    // Each round first changes something, so that the kill can land in every stage, not only in
    // the compile of a build with nothing to do.
    int round = 0;
    const std::vector<std::pair<std::string, std::function<void()>>> changes{
        {"nothing", [] {}},
        {"a new image time",
         [&] { fs::last_write_time(home.image, fs::last_write_time(home.image) + std::chrono::seconds(1)); }},
        {"a new native source",
         [&] { testing::write_text(home.path / "source/runtime/src" / fmt::format("round_{}.cpp", round), "\n"); }},
        {"no build.ninja", [&] { (void)remove_path(home.native() / "build.ninja"); }},
        {"no build folder", [&] { (void)remove_path(home.path / "build"); }},
        {"no disc folder", [&] { (void)remove_path(home.disc()); }},
        {"stale toolchain pins",
         [&] {
             (void)remove_path(home.path / "toolchain/cmake/.palmshore-pin");
             (void)remove_path(home.path / "toolchain/deps/zstd/.palmshore-pin");
         }},
        {"a stale source package", [&] { (void)remove_path(home.path / "source/.palmshore-pin"); }},
    };
    std::map<std::string, std::chrono::milliseconds> takes;
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE(fmt::format("seed {}", seed));

    for (round = 0; round < 30; ++round) {
        const auto& [name, change] = changes[random() % changes.size()];
        change();
        const auto bound = takes.contains(name) ? takes[name] : full;
        const auto delay = std::chrono::milliseconds(random() % (bound.count() + 1));
        const std::string context = fmt::format("round {} ({}, killed after {} ms)", round, name, delay.count());

        const auto begun = std::chrono::steady_clock::now();
        testing::BackgroundInstall install = home.install_in_background(home.background_options());
        testing::BackgroundRun& run = *install.run;
        if (!run.wait_for_err("\nlog: ", delay)) run.signal(SIGKILL);
        auto ended = run.wait(testing::install_time_limit);
        if (ended.status == 0)
            takes[name] = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun);
        EXPECT_EQ(testing::wait_until_gone(home.marker, 5s), std::vector<pid_t>{}) << context << "\n" << ended.err;
        expect_whole(context);
    }

    auto last = home.install();
    ASSERT_EQ(last.status, 0) << describe(last);
    EXPECT_EQ(testing::game_tree(home.game()), testing::complete_game_tree());
    EXPECT_EQ(leftovers(), std::vector<fs::path>{});
    EXPECT_EQ(load_state(Home{home.path, false}).stages.size(), 5u);
    auto game = home.play();
    EXPECT_EQ(game.status, 0) << describe(game);
    EXPECT_NE(game.out.find("game id: RTQP4K\n"), std::string::npos);
}

}  // namespace
}  // namespace palmshore
