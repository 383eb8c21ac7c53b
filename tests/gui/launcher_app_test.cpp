// The window's app model without a window: its start, every transition of the screen table, the
// disc reads on their worker, the PC check and the data folder. Discs are real images from the
// test-image builder; the one whose main.dol is the fixture counts as the supported disc here.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "data_folder/state.h"
#include "disc/disc_images.h"
#include "gui/launcher_app.h"
#include "gui/texts.h"
#include "support/http_server.h"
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

const char* const dotnet_fixture =
    "#!/bin/sh\n"
    "echo 'Microsoft.NETCore.App 8.0.11 [/usr/share/dotnet/shared/Microsoft.NETCore.App]'\n";

// The real rules over this PC's real facts, with a processor that has what the game needs: the
// machines that run these tests may lack an instruction, and the screens must still be reachable.
PcReport pc_check_with_capable_processor(const Home& home, std::uint64_t extra) {
    PcFacts facts = gather_pc_facts(home);
    // All nine processor flags are forced true whatever this machine has; every other fact still
    // comes from gather_pc_facts.
    facts.processor = {true, true, true, true, true, true, true, true, true};
    return build_pc_report(facts, extra);
}

// Each test gets its own temp folder and environment. The app lives in an optional so open can
// build it in place and a row can destroy it with reset before the next one.
class AppModel : public ::testing::Test {
public:
    AppModel() {
        // AppData points into the temp folder, so no state remembered on this machine reaches the
        // model.
        env.set("LOCALAPPDATA", path_text(dir / "appdata"));
        // Nothing answers here: the update check ends at once, without the network.
        env.set("PALMSHORE_RELEASES_API", "http://127.0.0.1:9/releases/latest");
        // PATH holds only the empty bin folder, so no dotnet is found until install_dotnet writes
        // one; CheckAgainRunsThePcCheckAgain relies on that first failure.
        env.set("PATH", path_text(dir / "bin"));
        fs::create_directories(dir / "bin");
    }

    void install_dotnet() {
        write_text(dir / "bin/dotnet", dotnet_fixture);
        // owner_all makes the script executable; without it the PC check could not run it.
        fs::permissions(dir / "bin/dotnet", fs::perms::owner_all);
    }

    // image, when given, plays the part of an image named on the command line.
    WindowStart start(std::optional<fs::path> image = std::nullopt) {
        WindowStart start;
        start.home = Home{dir / "home", false};
        start.source = SourceDecision{SourceDecision::Kind::Package, dir / "home/source"};
        start.image = std::move(image);
        // The model calls check_pc itself, so the forced processor flags make the screens past
        // PcCheck reachable on any test machine.
        start.check_pc = pc_check_with_capable_processor;
        return start;
    }

    LauncherApp& open(WindowStart start) {
        // The second argument is the wake callback; counting its calls lets
        // ASecondImageChosenDuringAReadReplacesTheFirst see that the worker woke the window.
        app.emplace(std::move(start), [this] { ++wakes; });
        return *app;
    }

    // Frames until the disc read has answered.
    void finish_read() {
        // The worker's result is taken in by begin_frame, so the loop runs frames rather than only
        // waiting. The 60 s deadline bounds a slow read, and the ASSERT fails the test if the read
        // still runs.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (app->disc_read_running() && std::chrono::steady_clock::now() < deadline) {
            app->begin_frame();
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_FALSE(app->disc_read_running());
    }

    void read(const fs::path& image) {
        app->start_disc_read(image);
        finish_read();
    }

    // Only the file's existence matters: in OpensOnReady a plain file at this path is enough to
    // open on Ready.
    void install_game() { write_text(installed_game_path(Home{dir / "home", false}), "game"); }

    TempDir dir;
    testing::ScopedEnv env;
    std::optional<LauncherApp> app;
    // The callback can run on the worker thread while the test thread reads the count, hence the
    // atomic.
    std::atomic<int> wakes{0};
};

// The rows expect Ready when the game is installed and Disc otherwise. A remembered image is read
// only if its file exists. A command-line image wins over it and is read even though "chosen.iso"
// is never created.
TEST_F(AppModel, OpensOnReadyWhenTheGameIsInstalledAndReadsTheImageToUse) {
    struct Row {
        const char* name;
        bool installed;
        bool remembered_exists;
        bool on_command_line;
        Screen screen;
        std::optional<const char*> reads;  // which image the read starts with
    };
    const Row rows[] = {
        {"nothing installed, nothing remembered", false, false, false, Screen::Disc, std::nullopt},
        {"installed game", true, false, false, Screen::Ready, std::nullopt},
        {"remembered image that exists", false, true, false, Screen::Disc, "remembered.iso"},
        {"remembered image that is gone", false, false, false, Screen::Disc, std::nullopt},
        {"image on the command line wins", true, true, true, Screen::Ready, "chosen.iso"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir case_dir;
        // Each row has its own AppData and home, so neither the saved state nor the installed file
        // carries over.
        env.set("LOCALAPPDATA", path_text(case_dir / "appdata"));
        WindowStart s = start();
        s.home.path = case_dir / "home";
        if (row.installed) write_text(installed_game_path(s.home), "game");
        State state;
        // Every row saves the same remembered path. Only remembered_exists decides whether a file
        // is there, so the "gone" row repeats the first row's data under another name.
        state.image = path_text(case_dir / "remembered.iso");
        ASSERT_TRUE(save_state(s.home, state));
        if (row.remembered_exists) write_text(case_dir / "remembered.iso", "x");
        if (row.on_command_line) s.image = case_dir / "chosen.iso";
        LauncherApp& model = open(std::move(s));
        EXPECT_EQ(model.screen, row.screen);
        EXPECT_EQ(model.disc_read_running(), row.reads.has_value());
        if (row.reads) {
            ASSERT_TRUE(model.disc_path);
            EXPECT_EQ(model.disc_path->filename(), *row.reads);
        }
        // The model is destroyed while case_dir, which holds its home and images, still exists.
        app.reset();
    }
}

// The screen table: from a screen, one event, to the next screen and the banner it leaves.
TEST_F(AppModel, ScreenTransitions) {
    // In DiscReadsShowTheirVerdictOrTheirError, known reads as Supported and other as OtherGame.
    const fs::path known = testing::known_wii_iso();
    const fs::path other = testing::other_wii_iso();
    // With dotnet present, a PC check on the way passes, so "Continue from PcCheck" reaches
    // BuildPlan.
    install_dotnet();
    using Step = std::function<void(AppModel&, LauncherApp&)>;
    // on only sets the screen, with no disc read. with_disc reads an image first. with_disc_and_pc
    // also runs continue_from_disc, so a pc_report exists before the screen is forced.
    auto on = [](Screen screen) -> Step { return [screen](AppModel&, LauncherApp& a) { a.screen = screen; }; };
    auto with_disc = [](const fs::path& image, Screen screen) -> Step {
        return [image, screen](AppModel& t, LauncherApp& a) {
            t.read(image);
            a.screen = screen;
        };
    };
    auto with_disc_and_pc = [](const fs::path& image, Screen screen) -> Step {
        return [image, screen](AppModel& t, LauncherApp& a) {
            t.read(image);
            // continue_from_disc is called on Disc, the screen it acts from. This call is the only
            // difference between the two BuildPlan back rows, which expect PcCheck and Disc.
            a.screen = Screen::Disc;
            a.continue_from_disc();
            a.screen = screen;
        };
    };
    auto drop = [](std::vector<fs::path> files) -> Step {
        return [files](AppModel&, LauncherApp& a) { a.drop_files(files); };
    };
    struct Row {
        const char* name;
        Step setup;
        Step event;
        Screen to;
        // By default a row expects no read running and no banner. already_building marks the row
        // whose setup jumped straight to Building, where no build is expected.
        bool reading = false;
        std::optional<std::string> banner = std::nullopt;
        bool already_building = false;
    };
    // The banner is compared with the English text, so the table relies on the default language
    // being English.
    const std::string no_source = texts::source_package_missing.english;
    // A drop on Disc, Ready or Installed starts a read and shows Disc; on PcCheck, BuildPlan or
    // Building it is ignored. Continue acts only once a supported disc has been read.
    const Row rows[] = {
        {"drop on Disc reads it", on(Screen::Disc), drop({known}), Screen::Disc, true},
        {"drop on Ready goes to Disc", on(Screen::Ready), drop({known}), Screen::Disc, true},
        {"drop on Installed goes to Disc", on(Screen::Installed), drop({known}), Screen::Disc, true},
        {"drop on PcCheck is ignored", on(Screen::PcCheck), drop({known}), Screen::PcCheck},
        {"drop on BuildPlan is ignored", on(Screen::BuildPlan), drop({known}), Screen::BuildPlan},
        {"drop on Building is ignored", on(Screen::Building), drop({known}), Screen::Building, false, std::nullopt,
         true},
        {"an empty drop changes nothing", on(Screen::Ready), drop({}), Screen::Ready},
        {"Continue with the supported disc", with_disc(known, Screen::Disc),
         [](AppModel&, LauncherApp& a) { a.continue_from_disc(); }, Screen::PcCheck},
        {"Continue with another game does nothing", with_disc(other, Screen::Disc),
         [](AppModel&, LauncherApp& a) { a.continue_from_disc(); }, Screen::Disc},
        {"Continue before any disc does nothing", on(Screen::Disc),
         [](AppModel&, LauncherApp& a) { a.continue_from_disc(); }, Screen::Disc},
        {"Back from PcCheck", with_disc_and_pc(known, Screen::PcCheck),
         [](AppModel&, LauncherApp& a) { a.back_to_disc(); }, Screen::Disc},
        {"Continue from PcCheck", with_disc_and_pc(known, Screen::PcCheck),
         [](AppModel&, LauncherApp& a) { a.continue_from_pc(); }, Screen::BuildPlan},
        {"Back from BuildPlan after a PC check", with_disc_and_pc(known, Screen::BuildPlan),
         [](AppModel&, LauncherApp& a) { a.back_from_build_plan(); }, Screen::PcCheck},
        {"Back from BuildPlan without a PC check", with_disc(known, Screen::BuildPlan),
         [](AppModel&, LauncherApp& a) { a.back_from_build_plan(); }, Screen::Disc},
        {"Start builds", with_disc(known, Screen::BuildPlan), [](AppModel&, LauncherApp& a) { a.start_build(); },
         Screen::Building},
        {"Start without a source stays with the banner",
         [](AppModel& t, LauncherApp& a) {
             // Reading a file that does not exist ends in an error result. Once the source is
             // emptied, start_build has nothing to build from and must stay on BuildPlan with the
             // no_source banner.
             t.read(t.dir / "missing.iso");
             a.source = {};
             a.screen = Screen::BuildPlan;
         },
         [](AppModel&, LauncherApp& a) { a.start_build(); }, Screen::BuildPlan, false, no_source},
        {"Update / rebuild with the supported disc", with_disc(known, Screen::Ready),
         [](AppModel&, LauncherApp& a) { a.update_or_rebuild(); }, Screen::BuildPlan},
        {"Update / rebuild without it", with_disc(other, Screen::Ready),
         [](AppModel&, LauncherApp& a) { a.update_or_rebuild(); }, Screen::Disc},
        {"Use another disc image", on(Screen::Ready), [](AppModel&, LauncherApp& a) { a.use_another_disc(); },
         Screen::Disc},
        {"Back to start", on(Screen::Installed), [](AppModel&, LauncherApp& a) { a.back_to_start(); }, Screen::Ready},
        {"a dialog that cannot open says so", on(Screen::Disc),
         [](AppModel&, LauncherApp& a) { a.disc_dialog_closed(std::unexpected(std::string("zenity is missing"))); },
         Screen::Disc, false, "Cannot open the file dialog: zenity is missing"},
        {"a cancelled dialog changes nothing", on(Screen::Disc),
         [](AppModel&, LauncherApp& a) { a.disc_dialog_closed(std::optional<fs::path>()); }, Screen::Disc},
        {"a picked file is read", on(Screen::Disc),
         [known](AppModel&, LauncherApp& a) { a.disc_dialog_closed(std::optional<fs::path>(known)); }, Screen::Disc,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LauncherApp& model = open(start());
        row.setup(*this, model);
        // Clearing any banner the setup left, such as from the missing image, means the banner
        // checked is the event's own.
        model.dismiss_error();
        row.event(*this, model);
        EXPECT_EQ(model.screen, row.to);
        EXPECT_EQ(model.disc_read_running(), row.reading);
        EXPECT_EQ(model.error, row.banner);
        // "Start builds" came through with_disc without a PC check, so a pc_report here shows that
        // start_build ran the check itself.
        if (row.to == Screen::Building && !row.already_building) {
            EXPECT_TRUE(model.build);
            EXPECT_TRUE(model.pc_report);  // checked on the way when no check had run
        }
        // Any read the event started is waited out before the model is destroyed.
        finish_read();
        app.reset();
    }
}

// One model serves every row, and each read replaces disc_path and disc_result. For the cut-short
// copy only the start "Cannot " is checked.
TEST_F(AppModel, DiscReadsShowTheirVerdictOrTheirError) {
    write_text(dir / "notes.txt", "not a disc image at all");
    fs::create_directories(dir / "a folder");
    const fs::path known = testing::known_wii_iso();
    // The known disc cut short after its header: the partition can no longer be read.
    fs::copy_file(known, dir / "truncated.iso");
    fs::resize_file(dir / "truncated.iso", 0x50000 + 0x3000);
    struct Row {
        fs::path image;
        std::optional<disc::DiscVerdict> verdict;
        std::string error_start;  // when there is no verdict
    };
    const Row rows[] = {
        {known, disc::DiscVerdict::Supported, ""},
        {testing::other_wii_iso(), disc::DiscVerdict::OtherGame, ""},
        {testing::modified_wii_iso(), disc::DiscVerdict::ModifiedDol, ""},
        {testing::gamecube_iso(), disc::DiscVerdict::NotWii, ""},
        {dir / "notes.txt", std::nullopt, "Cannot read the disc image: "},
        {dir / "a folder", std::nullopt, "Cannot read the disc image: "},
        {dir / "vanished.iso", std::nullopt, "Cannot read the disc image: "},
        {dir / "truncated.iso", std::nullopt, "Cannot "},
    };
    LauncherApp& model = open(start());
    for (const Row& row : rows) {
        SCOPED_TRACE(path_text(row.image));
        read(row.image);
        ASSERT_TRUE(model.disc_result);
        // disc_path is set to the image even when the read fails.
        EXPECT_EQ(model.disc_path, row.image);
        if (row.verdict) {
            ASSERT_TRUE(model.disc_result->has_value()) << model.disc_result->error();
            EXPECT_EQ((*model.disc_result)->verdict, *row.verdict);
        } else {
            ASSERT_FALSE(model.disc_result->has_value());
            // rfind with position 0 can only match at the start, so comparing its result with 0 is
            // a starts-with check.
            EXPECT_EQ(model.disc_result->error().rfind(row.error_start, 0), 0u) << model.disc_result->error();
        }
        // An error row compares nullopt with Supported, which is false, so only a Supported
        // verdict lets the model continue.
        EXPECT_EQ(model.can_continue_from_disc(), row.verdict == disc::DiscVerdict::Supported);
    }
}

// Opening with an image starts its read at once. A second start_disc_read before that read ends
// wins: the report and the path are the second image's.
TEST_F(AppModel, ASecondImageChosenDuringAReadReplacesTheFirst) {
    LauncherApp& model = open(start(testing::other_wii_iso()));
    EXPECT_TRUE(model.disc_read_running());
    EXPECT_FALSE(model.disc_result);  // starting a read clears the last result
    model.start_disc_read(testing::known_wii_iso());
    finish_read();
    ASSERT_TRUE(model.disc_report());
    EXPECT_EQ(model.disc_report()->game_id, "RTQP4K");
    EXPECT_EQ(model.disc_path, testing::known_wii_iso());
    EXPECT_GE(wakes.load(), 1);  // the worker woke the window when it was done
}

// Passing true always gives 33 ms. With false, a running read gives 100 ms and an idle model gives
// nullopt, meaning no timed repaint.
TEST_F(AppModel, RepaintsOnlyWhileSomethingMoves) {
    LauncherApp& model = open(start());
    EXPECT_EQ(model.repaint_after(false), std::nullopt);
    EXPECT_EQ(model.repaint_after(true), 33ms);
    model.start_disc_read(testing::known_wii_iso());
    EXPECT_EQ(model.repaint_after(false), 100ms);
    EXPECT_EQ(model.repaint_after(true), 33ms);
    finish_read();
    EXPECT_EQ(model.repaint_after(false), std::nullopt);
}

// auto_rebuild is set at open from the updated flag and the older built_version. The first frame
// after the remembered image is read clears it and starts a build only when that image is
// supported; another game's image stays on Ready.
TEST_F(AppModel, AnUpdatedLauncherRebuildsAStaleGameFromASupportedImage) {
    install_game();
    for (bool supported : {true, false}) {
        SCOPED_TRACE(supported ? "supported image" : "another game");
        State state;
        state.image = path_text(supported ? testing::known_wii_iso() : testing::other_wii_iso());
        // The LauncherUpdatedCard rows treat "0.1.0" as this launcher's own version, so "0.0.9"
        // marks the game as built by an older one.
        state.built_version = "0.0.9";
        ASSERT_TRUE(save_state(Home{dir / "home", false}, state));
        WindowStart s = start();
        s.updated = true;
        LauncherApp& model = open(std::move(s));
        EXPECT_EQ(model.screen, Screen::Ready);
        EXPECT_TRUE(model.auto_rebuild);
        finish_read();
        // One more frame after the read lets the model act on the flag, which is cleared whichever
        // way it went.
        model.begin_frame();
        EXPECT_FALSE(model.auto_rebuild);
        EXPECT_EQ(model.screen, supported ? Screen::Building : Screen::Ready);
        app.reset();
    }
}

// With no dotnet on the PATH, the check fails and continue_from_pc stays on PcCheck. After
// install_dotnet, check_pc_again gathers the facts anew, and the same call moves on to BuildPlan.
TEST_F(AppModel, CheckAgainRunsThePcCheckAgain) {
    LauncherApp& model = open(start());
    read(testing::known_wii_iso());
    model.continue_from_disc();
    ASSERT_TRUE(model.pc_report);
    // The test relies on the runtime item being the last one in items.
    EXPECT_EQ(model.pc_report->items.back().status, ItemStatus::Fail);  // no dotnet on the PATH yet
    EXPECT_TRUE(model.pc_has_failure());
    model.continue_from_pc();
    EXPECT_EQ(model.screen, Screen::PcCheck);

    install_dotnet();
    model.check_pc_again();
    EXPECT_EQ(model.pc_report->items.back().status, ItemStatus::Ok);
    EXPECT_EQ(model.pc_report->items.back().detail, ".NET Runtime 8.0.11");
    model.continue_from_pc();
    EXPECT_EQ(model.screen, Screen::BuildPlan);
}

// The rows expect the data folder's own name to be added to the picked folder unless it already
// ends with it, and a trailing separator not to matter. The new home is written under AppData, the
// PC check runs again, and the disc result stays.
TEST_F(AppModel, ANewDataFolderIsRememberedAndChecked) {
    LauncherApp& model = open(start());
    read(testing::known_wii_iso());
    model.continue_from_disc();
    struct Row {
        fs::path picked;
        fs::path home;
    };
    const Row rows[] = {
        {dir / "Games", dir / "Games/PalmshoreNative"},
        {dir / "Games/PalmshoreNative", dir / "Games/PalmshoreNative"},
        {dir / "Other/", dir / "Other/PalmshoreNative"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(path_text(row.picked));
        // With the old report cleared, the EXPECT_TRUE below proves that change_data_folder ran a
        // new check.
        model.pc_report.reset();
        model.change_data_folder(row.picked);
        EXPECT_EQ(model.home.path, row.home);
        EXPECT_EQ(testing::read_text(dir / "appdata/PalmshoreNative/launcher-location.txt"), path_text(row.home));
        EXPECT_TRUE(model.pc_report);
        EXPECT_EQ(model.screen, Screen::PcCheck);
        EXPECT_TRUE(model.disc_supported());  // the disc result is kept
        EXPECT_FALSE(model.error);
    }
}

TEST_F(AppModel, ADataFolderThatCannotBeRememberedIsUsedWithABanner) {
    // The base folder is a file: nothing can be written under it.
    write_text(dir / "appdata/PalmshoreNative", "in the way");
    // The home still moves to the picked folder, and the model shows a banner and runs the PC
    // check again instead of refusing the change.
    LauncherApp& model = open(start());
    model.screen = Screen::PcCheck;
    model.change_data_folder(dir / "Games");
    EXPECT_EQ(model.home.path, dir / "Games/PalmshoreNative");
    ASSERT_TRUE(model.error);
    EXPECT_EQ(model.error->rfind("Cannot remember the data folder: Cannot create ", 0), 0u) << *model.error;
    EXPECT_TRUE(model.pc_report);
}

// In the first part the local server answers with a newer tag, and frames run until the model has
// taken it in. In the second, a release handed in through WindowStart is offered at once.
TEST_F(AppModel, ANewerReleaseFromTheServiceOrFromTheStartIsOffered) {
    testing::HttpServer server;
    server.serve("/releases/latest", R"({"tag_name": "v9.9.9", "body": "Faster builds", "assets": []})",
                 "application/json");
    env.set("PALMSHORE_RELEASES_API", server.url("/releases/latest"));

    LauncherApp& asked = open(start());
    EXPECT_FALSE(asked.update_release);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!asked.update_release && std::chrono::steady_clock::now() < deadline) {
        asked.begin_frame();
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(asked.update_release);
    EXPECT_EQ(asked.update_release->tag_name, "v9.9.9");
    app.reset();

    // Handed over by the start (the --play start found it): the service is not asked again.
    server.clear_log();
    WindowStart handed = start();
    handed.release = Release{"v9.9.8", std::nullopt, {}};
    LauncherApp& given = open(std::move(handed));
    ASSERT_TRUE(given.update_release);
    EXPECT_EQ(given.update_release->tag_name, "v9.9.8");
    // A frame gives the model its chance to start a check; no check running and an empty log show
    // that it started none.
    given.begin_frame();
    EXPECT_FALSE(given.update_check_running());
    EXPECT_TRUE(server.requests_for("/releases/latest").empty());
}

// The model's launcher is built without a release key: its update ends with the reason.
TEST_F(AppModel, ASelfUpdateWithoutAReleaseKeySaysWhyAndEnds) {
    // The handed-in release gives start_update something to fetch, so the run ends only through
    // the release-key failure.
    WindowStart handed = start();
    handed.release = Release{"v9.9.9", std::nullopt, {}};
    LauncherApp& model = open(std::move(handed));
    model.start_update();
    ASSERT_TRUE(model.self_update_running());
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (model.self_update_running() && std::chrono::steady_clock::now() < deadline) {
        model.begin_frame();
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(model.self_update_running());
    EXPECT_EQ(model.error, "This build has no release key, so it does not update itself: download the new "
                           "release from its page.");
    // After the failure the offer is withdrawn, and quit_requested stays false, so the window
    // stays open.
    EXPECT_FALSE(model.offers_self_update());
    EXPECT_FALSE(model.quit_requested);
}

// Steps before a screen's own step are Done, its own is Current, and later ones are Pending.
// Building shares BuildPlan's step and Installed shares Ready's.
TEST(Stepper, EachScreenShowsItsStepAndTheStepsBeforeAsDone) {
    struct Row {
        Screen screen;
        StepState states[4];
    };
    using enum StepState;
    const Row rows[] = {
        {Screen::Disc, {Current, Pending, Pending, Pending}},
        {Screen::PcCheck, {Done, Current, Pending, Pending}},
        {Screen::BuildPlan, {Done, Done, Current, Pending}},
        {Screen::Building, {Done, Done, Current, Pending}},
        {Screen::Ready, {Done, Done, Done, Current}},
        {Screen::Installed, {Done, Done, Done, Current}},
    };
    for (const Row& row : rows) {
        // The screen is cast to int so that SCOPED_TRACE can print it.
        SCOPED_TRACE(static_cast<int>(row.screen));
        for (int step = 0; step < 4; ++step) EXPECT_EQ(step_state(step, row.screen), row.states[step]) << step;
    }
}

}  // namespace
}  // namespace palmshore
