// An install that does not end by itself: a second launcher beside it, Ctrl+C, and kill -9 at
// random moments. Whatever happens, no tool of the run is left behind, and the next install
// finishes with a valid state and a game folder that is whole.
#include <gtest/gtest.h>

#include <signal.h>

#include <functional>
#include <map>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "data_folder/state.h"
#include "util/file_ops.h"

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
        const auto tree = testing::game_tree(home.game());
        // Between the two renames of a replacement there is briefly no game folder; never a mixture.
        EXPECT_TRUE(tree.empty() || tree == testing::complete_game_tree()) << context << ": the game folder is mixed";
    }
};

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
    EXPECT_EQ(load_state(Home{home.path, false}).stages.size(), 5u);
    auto game = home.play();
    EXPECT_EQ(game.status, 0) << describe(game);
    EXPECT_NE(game.out.find("game id: RTQP4K\n"), std::string::npos);
}

}  // namespace
}  // namespace palmshore
