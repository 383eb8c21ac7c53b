// The play screens' model without a window: the build card's lines, and what "Play", the shortcut
// and "Update the game" do, against a real game program, a real desktop folder and real discs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "data_folder/state.h"
#include "disc/disc_images.h"
#include "gui/build_card.h"
#include "gui/launcher_app.h"
#include "support/temp_dir.h"
#include "system_check/check_pc.h"
#include "system_check/pc_rules.h"
#include "system_check/scoped_env.h"
#include "util/path_text.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;
using testing::write_text;

// Age counts whole 86400-second days since installed_at: 86399 s is today, 36 h is one day and
// reads yesterday, and 400 days plus 7 s reads 400 days. A now earlier than installed_at reads
// today. Each line is nullopt when its input is missing.
TEST(BuildCard, SaysWhereFromAndHowLongAgoInBothLanguages) {
    const std::uint64_t installed = 1'700'000'000;
    struct Row {
        const char* name;
        std::optional<std::string> image;
        std::optional<std::uint64_t> installed_at;
        std::uint64_t now;
        std::optional<std::string> english_from, english_age, spanish_from, spanish_age;
    };
    const Row rows[] = {
        {"neither known: an empty card", std::nullopt, std::nullopt, installed, std::nullopt, std::nullopt,
         std::nullopt, std::nullopt},
        {"just now", "D:/discs/isle.rvz", installed, installed + 5, "Built from: D:/discs/isle.rvz", "Built today.",
         "Armado a partir de: D:/discs/isle.rvz", "Armado hoy."},
        {"a second short of a day", std::nullopt, installed, installed + 86399, std::nullopt, "Built today.",
         std::nullopt, "Armado hoy."},
        {"36 hours ago", std::nullopt, installed, installed + 36 * 3600, std::nullopt, "Built yesterday.",
         std::nullopt, "Armado ayer."},
        {"two days", std::nullopt, installed, installed + 2 * 86400, std::nullopt, "Built 2 days ago.", std::nullopt,
         "Armado hace 2 días."},
        {"a year", std::nullopt, installed, installed + 400 * 86400 + 7, std::nullopt, "Built 400 days ago.",
         std::nullopt, "Armado hace 400 días."},
        {"a clock put back reads today", std::nullopt, installed, installed - 5 * 86400, std::nullopt, "Built today.",
         std::nullopt, "Armado hoy."},
        {"the image alone", "/home/me/isle.iso", std::nullopt, installed, "Built from: /home/me/isle.iso",
         std::nullopt, "Armado a partir de: /home/me/isle.iso", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        State state;
        state.image = row.image;
        state.installed_at = row.installed_at;
        // now is passed in, so the card's age depends only on the row, not on the clock.
        const BuildCard english = build_card(state, row.now, Language{});
        EXPECT_EQ(english.built_from, row.english_from);
        EXPECT_EQ(english.age, row.english_age);
        const BuildCard spanish = build_card(state, row.now, *language_with_code("es"));
        EXPECT_EQ(spanish.built_from, row.spanish_from);
        EXPECT_EQ(spanish.age, row.spanish_age);
    }
}

// The game is started, not waited for: its mark comes a moment later.
bool appears(const fs::path& file) {
    // The file is polled every 10 ms for up to 20 s. A false result after the extra pause means
    // the game never wrote its mark.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    // Written by a shell redirection: give it the moment to finish the line.
    std::this_thread::sleep_for(50ms);
    return fs::exists(file);
}

// Real facts with all nine processor flags forced true, as in the app model tests, so the PC check
// never blocks these screens.
PcReport capable_pc(const Home& home, std::uint64_t extra) {
    PcFacts facts = gather_pc_facts(home);
    facts.processor = {true, true, true, true, true, true, true, true, true};
    return build_pc_report(facts, extra);
}

class PlayScreens : public ::testing::Test {
public:
    PlayScreens() {
        env.set("LOCALAPPDATA", path_text(dir / "appdata"));
        // HOME points into the temp folder, so the shortcut lands under dir/user/Desktop.
        // XDG_CONFIG_HOME is unset so that no value from the real environment reaches the model.
        env.set("HOME", path_text(dir / "user"));
        env.set("XDG_CONFIG_HOME", std::nullopt);
        // Nothing answers here: the update check ends at once, without the network.
        env.set("PALMSHORE_RELEASES_API", "http://127.0.0.1:9/releases/latest");
    }

    Home home() const { return Home{dir / "home", false}; }

    // A game that leaves a mark in its working folder, so that a test sees it ran and where.
    void install_game(bool runnable = true) {
        // The script writes its working folder to ran.txt. PlayStartsTheGameOrSaysWhyNot expects
        // dir/home/game there, so play runs the game from its own folder.
        const fs::path game = installed_game_path(home());
        write_text(game, "#!/bin/sh\npwd > ran.txt\n");
        // Without owner_all the file is not executable, which the "a game that cannot start" row
        // uses.
        if (runnable) fs::permissions(game, fs::perms::owner_all);
    }

    LauncherApp& open(SourceDecision::Kind source = SourceDecision::Kind::Package) {
        WindowStart start;
        start.home = home();
        start.source = SourceDecision{source, dir / "home/source"};
        start.check_pc = capable_pc;
        // The wake callback does nothing; these tests drive frames themselves.
        app.emplace(std::move(start), [] {});
        return *app;
    }

    void read(const fs::path& image) {
        app->start_disc_read(image);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (app->disc_read_running() && std::chrono::steady_clock::now() < deadline) {
            app->begin_frame();
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_FALSE(app->disc_read_running());
    }

    TempDir dir;
    testing::ScopedEnv env;
    std::optional<LauncherApp> app;
};

// Each row clears home, runs its setup, then plays from both Ready and Installed, and the screen
// never changes. A folder at the game's path counts as not installed, and a file that will not run
// gives "Cannot start the game: ".
TEST_F(PlayScreens, PlayStartsTheGameOrSaysWhyNot) {
    struct Row {
        const char* name;
        std::function<void(PlayScreens&)> setup;
        std::optional<std::string> banner_start;  // none: no banner, and the game ran
    };
    const Row rows[] = {
        {"installed", [](PlayScreens& t) { t.install_game(); }, std::nullopt},
        {"not installed", [](PlayScreens&) {}, "The game is not installed yet."},
        {"a folder in the game's place",
         [](PlayScreens& t) { fs::create_directories(installed_game_path(t.home())); },
         "The game is not installed yet."},
        {"a game that cannot start", [](PlayScreens& t) { t.install_game(false); }, "Cannot start the game: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::error_code ignored;
        // The error_code overload keeps a missing home, as in the first row, from throwing.
        fs::remove_all(dir / "home", ignored);
        row.setup(*this);
        for (Screen screen : {Screen::Ready, Screen::Installed}) {
            LauncherApp& model = open();
            model.screen = screen;
            model.play();
            EXPECT_EQ(model.screen, screen);
            if (row.banner_start) {
                ASSERT_TRUE(model.error);
                EXPECT_EQ(model.error->rfind(*row.banner_start, 0), 0u) << *model.error;
            } else {
                EXPECT_FALSE(model.error) << *model.error;
                const fs::path mark = dir / "home/game/ran.txt";
                EXPECT_TRUE(appears(mark));
                // pwd ends its output with a line end, hence the "\n".
                EXPECT_EQ(testing::read_text(mark), path_text(dir / "home/game") + "\n");
                // The mark is removed so that the next screen's run must write a fresh one.
                fs::remove(mark, ignored);
            }
            app.reset();
        }
    }
}

TEST_F(PlayScreens, TheShortcutIsMadeOnceOrTheBannerSaysWhy) {
    LauncherApp& model = open();
    // The shortcut is written on a worker; its result arrives with a later frame.
    const auto create = [&] {
        model.create_shortcut();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (model.shortcut_running() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            model.begin_frame();
        }
        EXPECT_FALSE(model.shortcut_running());
    };
    // With no game installed, create_shortcut answers at once with the banner and starts no
    // worker, as shortcut_running shows.
    model.create_shortcut();
    EXPECT_FALSE(model.shortcut_running());
    EXPECT_EQ(model.error, "The game is not installed yet.");
    EXPECT_FALSE(model.shortcut_created);

    // A desktop folder that is a file: the shortcut cannot be written there.
    write_text(dir / "user/Desktop", "in the way");
    install_game();
    // The banner is cleared before each attempt, so the one checked after it comes from that
    // attempt.
    model.dismiss_error();
    create();
    ASSERT_TRUE(model.error);
    EXPECT_EQ(model.error->rfind("Cannot create the shortcut: ", 0), 0u) << *model.error;
    EXPECT_FALSE(model.shortcut_created);

    fs::remove(dir / "user/Desktop");
    model.dismiss_error();
    create();
    EXPECT_FALSE(model.error) << *model.error;
    EXPECT_TRUE(model.shortcut_created);
    EXPECT_TRUE(fs::exists(dir / "user/Desktop/Palmshore Native.desktop"));
}

// The rows expect the card only when the game was built by an older or unknown launcher, no newer
// release is offered, and the source is a package; a checkout never shows it.
TEST_F(PlayScreens, TheLauncherUpdatedCardAndItsRebuild) {
    install_game();
    struct Row {
        const char* name;
        std::optional<std::string> built_version;
        SourceDecision::Kind source;
        bool release_offered;
        bool card;
    };
    const Row rows[] = {
        {"built by an older launcher", "0.0.9", SourceDecision::Kind::Package, false, true},
        {"built by no known launcher", std::nullopt, SourceDecision::Kind::Package, false, true},
        {"built by this launcher", "0.1.0", SourceDecision::Kind::Package, false, false},
        {"a newer launcher is offered instead", "0.0.9", SourceDecision::Kind::Package, true, false},
        {"a checkout says nothing of versions", "0.0.9", SourceDecision::Kind::Checkout, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        State state;
        state.built_version = row.built_version;
        ASSERT_TRUE(save_state(home(), state));
        LauncherApp& model = open(row.source);
        // Setting the offer straight after open is enough to hide the card.
        if (row.release_offered) model.update_release = Release{"v0.2.0", std::nullopt, {}};
        EXPECT_EQ(model.launcher_updated_card_shown(), row.card);
        app.reset();
    }

    // "Update the game" builds from a supported disc, and otherwise asks for one.
    for (bool supported : {true, false}) {
        SCOPED_TRACE(supported ? "supported disc" : "another game's disc");
        LauncherApp& model = open();
        // update_the_game with a supported disc goes to Building and makes a build; with another
        // game's disc it asks for a disc and makes none.
        read(supported ? testing::known_wii_iso() : testing::other_wii_iso());
        model.update_the_game();
        EXPECT_EQ(model.screen, supported ? Screen::Building : Screen::Disc);
        EXPECT_EQ(model.build.has_value(), supported);
        app.reset();
    }
}

}  // namespace
}  // namespace palmshore
