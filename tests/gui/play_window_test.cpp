// The play side of the launcher as a user meets it: a fixture game installed by the `install`
// command of the fixture launcher, then the real launcher on an Xvfb display. The desktop
// shortcut's --play start, the Ready screen and its Play button, the launcher-updated card, and
// the update panel whose Update swaps in the served launcher and restarts it with --updated.
// Every screen reached is saved as a PNG under the build folder (tests/gui/screens).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/pipeline/pipeline_fixture.h"
#include "gui/card_pixels.h"
#include "gui/window_process.h"
#include "gui/x11_session.h"
#include "install_test_support.h"
#include "support/http_server.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "util/path_text.h"
#include "util/sha256.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Image;
using testing::Pixel;
using testing::border;
using testing::card_left;
using testing::card_right;
using testing::content_left;
using testing::content_top;
using testing::count_in_card;
using testing::heading_colour;
using testing::near;
using testing::primary;
using testing::TextFont;

constexpr Pixel brown_note{128, 92, 56};
constexpr Pixel new_version_green{46, 110, 36};

// Text in the colour, blended towards the cream of a card by its smoothed edges: thin glyphs at
// the body size hardly ever reach their full colour. Other dark texts blend along other lines.
bool text_ink(Pixel pixel, Pixel colour) {
    constexpr Pixel cream{255, 249, 232};
    const float share = static_cast<float>(pixel.r - colour.r) / static_cast<float>(cream.r - colour.r);
    if (share < -0.03f || share > 0.6f) return false;
    auto expected = [&](int from, int to) { return from + share * static_cast<float>(to - from); };
    return std::abs(pixel.g - expected(colour.g, cream.g)) <= 5 && std::abs(pixel.b - expected(colour.b, cream.b)) <= 5;
}

// The ink of one colour between two heights of the card: its width, or 0 when there is none.
int ink_width(const Image& image, Pixel colour, int tolerance, int top, int bottom) {
    int left = image.width, right = -1;
    for (int y = top; y < std::min(bottom, image.height); ++y)
        for (int x = content_left - 4; x < card_right - 30 && x < image.width; ++x)
            if (tolerance < 0 ? text_ink(image.at(x, y), colour) : near(image.at(x, y), colour, tolerance)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return right < 0 ? 0 : right - left + 1;
}

// The centre of the topmost primary button: its green pixels within one button's height of the
// first one.
std::optional<std::pair<int, int>> top_primary_button(const Image& image) {
    int first = -1;
    long sum_x = 0, sum_y = 0, count = 0;
    for (int y = 40; y < std::min(image.height, 618); ++y)
        for (int x = card_left + 8; x < card_right; ++x)
            if (image.at(x, y) == primary) {
                if (first < 0) first = y;
                if (y > first + 44) continue;
                sum_x += x;
                sum_y += y;
                ++count;
            }
    if (count < 1000) return std::nullopt;
    return std::pair{static_cast<int>(sum_x / count), static_cast<int>(sum_y / count)};
}

std::string digest_of(std::string_view bytes) {
    return sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// One fixture game for the whole program: a whole build takes minutes. Its installed program is
// wrapped so that a test can see it ran: the launcher starts the game with its output on the null
// device, so the wrapper writes what the real game prints, and where it ran, to a file.
class PlayWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        suite_dir = new testing::TempDir;
        installed = new testing::InstallHome(*suite_dir);
        auto run = installed->install();
        ASSERT_EQ(run.status, 0) << testing::describe(run);
        const fs::path game = installed->game() / "PalmshoreNative.exe";
        fs::rename(game, installed->game() / "PalmshoreNative.real");
        testing::write_text(game,
                            "#!/bin/sh\n"
                            "{ pwd; \"$(dirname \"$0\")/PalmshoreNative.real\"; } > \"$PALMSHORE_GAME_RAN.part\"\n"
                            "mv \"$PALMSHORE_GAME_RAN.part\" \"$PALMSHORE_GAME_RAN\"\n");
        fs::permissions(game, fs::perms::owner_all);
        installed_state = testing::read_text(installed->path / "launcher-state.json");
    }
    static void TearDownTestSuite() {
        delete installed;
        delete suite_dir;
    }

    PlayWindow() {
        x.create_atom("_MOTIF_WM_HINTS");
        env = {{"DISPLAY", xvfb.display()},
               {"WAYLAND_DISPLAY", std::nullopt},
               {"SDL_VIDEODRIVER", std::nullopt},
               {"HOME", path_text(dir / "user")},
               {"XDG_CONFIG_HOME", std::nullopt},
               {"LOCALAPPDATA", path_text(installed->base.parent_path())},
               {"PATH", testing::pipeline_fixture::path_with_dotnet() + ":/usr/bin:/bin"},
               {"LANG", "C.UTF-8"},
               {"LC_ALL", std::nullopt},
               {"PALMSHORE_LAUNCHER_LANG", "en"},
               {"PALMSHORE_GAME_RAN", path_text(ran_file)},
               // Nothing answers here: the release check ends at once, without the network.
               {"PALMSHORE_RELEASES_API", "http://127.0.0.1:9/releases/latest"}};
    }
    ~PlayWindow() override {
        launcher.reset();
        // Every test starts from the state that the install left.
        testing::write_text(installed->path / "launcher-state.json", installed_state);
    }

    std::vector<std::string> play_arguments() const { return {"--play", "--home", path_text(installed->path)}; }

    // Starts the launcher and waits for its first frame on the screen.
    void launch(const std::vector<std::string>& arguments, const fs::path& program = testing::pipeline_fixture::launcher()) {
        launcher = std::make_unique<testing::WindowProcess>(program, arguments, env);
        ASSERT_TRUE(window_appears()) << launcher->error_output();
        x.focus(window);
        // The pointer rests on an empty part of the card, where it shows no hover text.
        move_pointer(600, 600);
    }

    bool window_appears() {
        return testing::eventually([&] {
            window = x.find_window("Palmshore Native");
            if (window == 0 || !x.geometry(window).mapped) return false;
            Image image = x.capture(window);
            return image.width > 0 && image.at(1, 1) == border;
        });
    }

    // Waits for the screen to show what `condition` looks for; nothing when it does not come, and
    // the caller ends the test.
    std::optional<Image> until(const std::function<bool(const Image&)>& condition, const std::string& what) {
        // After a failed step nothing waits: the test is ending.
        if (HasFatalFailure()) return std::nullopt;
        Image image;
        const bool seen = testing::eventually([&] {
            image = x.capture(window);
            return image.width > 0 && condition(image);
        });
        if (seen) return image;
        ADD_FAILURE() << "not seen: " << what << "\n" << launcher->error_output();
        save(image, "failed-" + what);
        return std::nullopt;
    }

    std::optional<Image> until_heading(const std::u32string& text, const std::string& what) {
        const int expected = heading_font.ink_width(text);
        return until(
            [&](const Image& image) {
                return std::abs(ink_width(image, heading_colour, 30, content_top, content_top + 36) - expected) <= 3;
            },
            what);
    }

    static bool near_width(int seen, int expected) { return std::abs(seen - expected) <= 3; }
    bool is_ready(const Image& image, const std::u32string& heading) const {
        return near_width(ink_width(image, heading_colour, 30, content_top, content_top + 36), heading_font.ink_width(heading));
    }

    // The Ready screen's only brown text above "Play" without the update panel: the build card's
    // age, below the line under the heading. (Below "Play" a hover text may show.)
    static int age_width(const Image& image) {
        int play_top = std::min(image.height, 618) - 1;
        while (play_top > 0 && !row_has(image, play_top, primary)) --play_top;
        while (play_top > 0 && row_has(image, play_top - 1, primary)) --play_top;
        return ink_width(image, brown_note, -1, content_top + 60, play_top);
    }
    static bool row_has(const Image& image, int y, Pixel colour) {
        for (int x = card_left + 8; x < card_right; ++x)
            if (image.at(x, y) == colour) return true;
        return false;
    }

    void save(const Image& image, const std::string& name) {
        image.save_png(fs::path(PALMSHORE_SCREENSHOTS) / (name + ".png"));
    }

    void xdotool(const std::vector<std::string>& arguments) {
        testing::ProgramOptions options;
        options.env["DISPLAY"] = xvfb.display();
        auto run = testing::run_program("/usr/bin/xdotool", arguments, options);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    void move_pointer(int x_in_window, int y_in_window) {
        auto where = x.geometry(window);
        xdotool({"mousemove", "--sync", std::to_string(where.x + x_in_window), std::to_string(where.y + y_in_window)});
    }
    void click(int x_in_window, int y_in_window) {
        move_pointer(x_in_window, y_in_window);
        xdotool({"click", "1"});
    }

    // What the fixture game printed, once it has run.
    std::optional<std::string> game_output(std::chrono::milliseconds limit = 20s) {
        if (!testing::eventually([&] { return fs::exists(ran_file); }, limit)) return std::nullopt;
        return testing::read_text(ran_file);
    }

    void expect_the_game_ran() {
        auto output = game_output();
        ASSERT_TRUE(output) << "the game did not run\n" << (launcher ? launcher->error_output() : "");
        EXPECT_EQ(output->rfind(path_text(installed->game()) + "\n", 0), 0u) << *output;
        EXPECT_NE(output->find("game id: RTQP4K"), std::string::npos) << *output;
        EXPECT_NE(output->find("(disc data found)"), std::string::npos) << *output;
    }

    void set_built_version(const std::string& version) {
        std::string state = installed_state;
        const std::string current = "\"built_version\": \"0.1.0\"";
        const auto at = state.find(current);
        ASSERT_NE(at, std::string::npos) << state;
        state.replace(at, current.size(), fmt::format("\"built_version\": \"{}\"", version));
        testing::write_text(installed->path / "launcher-state.json", state);
    }

    // A newer release on a release server of the test's own; its launcher is a script that
    // records the arguments it was started with.
    // Release v0.2.0 with this system's launcher, its checksum list and the list's signature made
    // by minisign with the tests' key, which the fixture launcher carries.
    void publish_release(testing::HttpServer& server, bool with_launcher = true) {
        const std::string list = fmt::format("{}  *{}\n", digest_of(served_launcher), launcher_asset);
        std::string assets;
        if (with_launcher)
            assets = fmt::format(R"({{"name":"{}","browser_download_url":"{}","size":{}}},)", launcher_asset,
                                 server.url(launcher_path), served_launcher.size());
        assets += fmt::format(R"({{"name":"SHA256SUMS.txt","browser_download_url":"{}","size":{}}},)",
                              server.url("/files/SHA256SUMS.txt"), list.size());
        const fs::path signed_list = dir / "signing" / "SHA256SUMS.txt";
        testing::write_text(signed_list, list);
        auto signing = testing::run_program(PALMSHORE_MINISIGN, {"-S", "-s", PALMSHORE_TEST_RELEASE_KEY, "-m",
                                                                 path_text(signed_list), "-t",
                                                                 "Palmshore Native launcher 0.2.0"});
        EXPECT_EQ(signing.status, 0) << signing.err;
        const std::string signature = testing::read_text(path_text(signed_list) + ".minisig");
        assets += fmt::format(R"({{"name":"SHA256SUMS.txt.minisig","browser_download_url":"{}","size":{}}})",
                              server.url("/files/SHA256SUMS.txt.minisig"), signature.size());
        const std::string notes =
            "Faster builds\\r\\n\\r\\n- Compiles only what changed\\n- Shorter first build\\n- Fixes the sound\\n"
            "- Saves load faster\\n- Spanish texts\\n- New icon\\n- Smaller downloads\\n- One line too many";
        server.serve("/latest", fmt::format(R"({{"tag_name":"v0.2.0","body":"{}","assets":[{}]}})", notes, assets),
                     "application/json");
        server.serve("/files/SHA256SUMS.txt", list);
        server.serve("/files/SHA256SUMS.txt.minisig", signature);
        server.serve(launcher_path, served_launcher);
        env["PALMSHORE_RELEASES_API"] = server.url("/latest");
    }

    static constexpr const char* launcher_asset = "PalmshoreLauncher-linux-x86_64";
    static constexpr const char* launcher_path = "/files/PalmshoreLauncher-linux-x86_64";

    static inline testing::TempDir* suite_dir = nullptr;
    static inline testing::InstallHome* installed = nullptr;
    static inline std::string installed_state;

    testing::XvfbServer xvfb;
    testing::X11Client x{xvfb.display()};
    testing::TempDir dir;
    fs::path ran_file = dir / "game-ran.txt";
    std::string served_launcher = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$PALMSHORE_GAME_RAN.restart\"\n";
    std::map<std::string, std::optional<std::string>> env;
    std::unique_ptr<testing::WindowProcess> launcher;
    unsigned long window = 0;
    TextFont heading_font{"DejaVuSans-Bold.ttf", 28.0f};
    TextFont body_font{"DejaVuSans.ttf", 15.5f};
};

TEST_F(PlayWindow, PlayWithACurrentGameStartsItWithoutAWindow) {
    testing::HttpServer server;
    server.serve("/latest", R"({"tag_name":"v0.1.0","body":"This one","assets":[]})", "application/json");
    struct Row {
        const char* name;
        std::optional<testing::HttpFault> fault;
    };
    // The service answering that nothing is newer, down, and too slow: the start waits at most
    // the check's limit and the game starts all the same.
    const Row rows[] = {{"answers at once", std::nullopt},
                        {"down", testing::HttpFault{.status = 503}},
                        {"slow", testing::HttpFault{.stall_at = 0}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.fault) server.set_fault("/latest", *row.fault);
        else server.clear_fault("/latest");
        env["PALMSHORE_RELEASES_API"] = server.url("/latest");
        fs::remove(ran_file);
        const auto started = std::chrono::steady_clock::now();
        testing::WindowProcess run(testing::pipeline_fixture::launcher(), play_arguments(), env);
        const auto status = run.wait(30s);
        ASSERT_TRUE(status) << "still running\n" << run.error_output();
        EXPECT_EQ(*status, 0) << run.error_output();
        EXPECT_LT(std::chrono::steady_clock::now() - started, 12s);
        EXPECT_EQ(x.find_window("Palmshore Native"), 0u) << "a window was shown";
        expect_the_game_ran();
        server.release_stalls();
    }
}

TEST_F(PlayWindow, OpensOnReadyBuiltTodayAndPlayStartsTheGame) {
    ASSERT_NO_FATAL_FAILURE(launch({"--home", path_text(installed->path)}));
    const int today = body_font.ink_width(U"Built today.");
    const auto ready = until([&](const Image& i) { return is_ready(i, U"Ready to play") && near_width(age_width(i), today); },
                             "ready, built today");
    ASSERT_TRUE(ready);
    EXPECT_EQ(count_in_card(*ready, new_version_green, 4), 0) << "no update panel";
    save(*ready, "ready-built-today-en");

    // The pointer stays on Play: the game is what it leads to.
    auto play = top_primary_button(*ready);
    ASSERT_TRUE(play);
    click(play->first, play->second);
    expect_the_game_ran();
    // The window stays as it was, beside the game.
    EXPECT_TRUE(launcher->running());
    EXPECT_NEAR(age_width(x.capture(window)), today, 3);
}

TEST_F(PlayWindow, TheBuildCardCountsTheDaysInBothLanguages) {
    struct Row {
        const char* language;
        std::uint64_t hours_ago;
        std::u32string heading, age;
        const char* name;
    };
    const Row rows[] = {
        {"es", 0, U"Listo para jugar", U"Armado hoy.", "ready-es"},
        {"en", 36, U"Ready to play", U"Built yesterday.", "ready-built-yesterday-en"},
        {"es", 36, U"Listo para jugar", U"Armado ayer.", "ready-built-yesterday-es"},
        {"en", 24 * 12 + 3, U"Ready to play", U"Built 12 days ago.", "ready-built-days-ago-en"},
        {"es", 24 * 12 + 3, U"Listo para jugar", U"Armado hace 12 días.", "ready-built-days-ago-es"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string state = installed_state;
        const auto at = state.find("\"installed_at\": ");
        ASSERT_NE(at, std::string::npos);
        const auto end = state.find_first_not_of("0123456789", at + 16);
        const std::uint64_t installed_at = std::stoull(state.substr(at + 16, end - at - 16));
        state.replace(at + 16, end - at - 16, std::to_string(installed_at - row.hours_ago * 3600));
        testing::write_text(installed->path / "launcher-state.json", state);
        env["PALMSHORE_LAUNCHER_LANG"] = row.language;
        ASSERT_NO_FATAL_FAILURE(launch({"--home", path_text(installed->path)}));
        const int age = body_font.ink_width(row.age);
        const auto image = until([&](const Image& i) { return is_ready(i, row.heading) && near_width(age_width(i), age); },
                                 row.name);
        ASSERT_TRUE(image);
        save(*image, row.name);
        launcher.reset();
        ASSERT_TRUE(testing::eventually([&] { return x.find_window("Palmshore Native") == 0; }));
    }
}

TEST_F(PlayWindow, PlayWithAGameOfAnotherLauncherVersionOpensReadyWithTheUpdatedCard) {
    set_built_version("0.0.9");
    for (const char* language : {"en", "es"}) {
        SCOPED_TRACE(language);
        fs::remove(ran_file);
        env["PALMSHORE_LAUNCHER_LANG"] = language;
        ASSERT_NO_FATAL_FAILURE(launch(play_arguments()));
        const bool english = std::string(language) == "en";
        // Two primary buttons: the card's "Update the game" and "Play".
        const auto image = until(
            [&](const Image& i) {
                return is_ready(i, english ? U"Ready to play" : U"Listo para jugar") && count_in_card(i, primary) > 9000;
            },
            std::string("launcher-updated-") + language);
        ASSERT_TRUE(image);
        EXPECT_EQ(count_in_card(*image, new_version_green, 4), 0) << "no update panel";
        save(*image, std::string("launcher-updated-") + language);
        EXPECT_FALSE(fs::exists(ran_file)) << "the game started although it is stale";
        launcher.reset();
        ASSERT_TRUE(testing::eventually([&] { return x.find_window("Palmshore Native") == 0; }));
    }
}

// The served launcher replaces a copy of the launcher in a folder of its own, so that the build's
// program stays as it is.
TEST_F(PlayWindow, ANewerReleaseOpensTheUpdatePanelAndUpdateRestartsIntoTheNewLauncher) {
    testing::HttpServer server;
    publish_release(server);
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    const fs::path copy = bin / "PalmshoreLauncher";
    fs::copy_file(testing::pipeline_fixture::launcher(), copy);
    // What an earlier update left: the window's start removes it.
    testing::write_text(bin / "PalmshoreLauncher.old.exe", "the launcher before the last update");

    env["PALMSHORE_LAUNCHER_LANG"] = "es";
    ASSERT_NO_FATAL_FAILURE(launch(play_arguments(), copy));
    const auto seen_spanish = until(
        [](const Image& i) { return count_in_card(i, new_version_green, 4) > 100; }, "update-panel-es");
    ASSERT_TRUE(seen_spanish);
    const Image& spanish = *seen_spanish;
    save(spanish, "update-panel-es");
    EXPECT_FALSE(fs::exists(ran_file)) << "the game started although a newer launcher is offered";
    EXPECT_FALSE(fs::exists(bin / "PalmshoreLauncher.old.exe"));
    // A download that stalls half-way: the window goes on drawing, with the progress in place of
    // "Update". Closing it there leaves a partial download that the next attempt resumes.
    server.set_fault(launcher_path, {.stall_at = 20});
    auto update_es = top_primary_button(spanish);
    ASSERT_TRUE(update_es);
    click(update_es->first, update_es->second);
    const int primary_before = count_in_card(spanish, primary);
    const auto downloading =
        until([&](const Image& i) { return count_in_card(i, primary) < primary_before - 3000; }, "update-downloading-es");
    ASSERT_TRUE(downloading);
    save(*downloading, "update-downloading-es");
    EXPECT_TRUE(launcher->running());
    launcher.reset();
    server.clear_fault(launcher_path);
    server.release_stalls();
    ASSERT_TRUE(testing::eventually([&] { return x.find_window("Palmshore Native") == 0; }));

    env["PALMSHORE_LAUNCHER_LANG"] = "en";
    ASSERT_NO_FATAL_FAILURE(launch(play_arguments(), copy));
    const auto panel = until(
        [](const Image& i) { return count_in_card(i, new_version_green, 4) > 100; }, "update-panel-en");
    ASSERT_TRUE(panel);
    save(*panel, "update-panel-en");
    auto update = top_primary_button(*panel);
    ASSERT_TRUE(update);
    click(update->first, update->second);

    const auto status = launcher->wait(60s);
    ASSERT_TRUE(status) << "the old launcher did not end\n" << launcher->error_output();
    EXPECT_EQ(*status, 0) << launcher->error_output();
    const fs::path restart = path_text(ran_file) + ".restart";
    ASSERT_TRUE(testing::eventually([&] { return fs::exists(restart); })) << launcher->error_output();
    EXPECT_EQ(testing::read_text(restart), fmt::format("--home\n{}\n--updated\n", path_text(installed->path)));
    EXPECT_EQ(testing::read_text(copy), served_launcher);
    EXPECT_TRUE(fs::exists(bin / "PalmshoreLauncher.old.exe"));
}

TEST_F(PlayWindow, AReleaseWithoutALauncherIsOfferedAndItsUpdateSaysWhy) {
    testing::HttpServer server;
    publish_release(server, false);
    ASSERT_NO_FATAL_FAILURE(launch(play_arguments()));
    const auto panel = until(
        [](const Image& i) { return count_in_card(i, new_version_green, 4) > 100; }, "update-panel-no-launcher");
    ASSERT_TRUE(panel);
    auto update = top_primary_button(*panel);
    ASSERT_TRUE(update);
    click(update->first, update->second);
    // The banner's red card appears above the panel, and the window stays.
    constexpr Pixel banner_red{196, 64, 44};
    const auto banner = until([&](const Image& i) { return count_in_card(i, banner_red, 2) > 150; }, "update-failed-banner");
    ASSERT_TRUE(banner);
    save(*banner, "update-failed-banner-en");
    EXPECT_TRUE(launcher->running());
}

// A game folder that cannot be moved, as Windows refuses while the game runs from it: here a
// mount point, which the system will not rename either (needs the right to mount; skipped
// without it). The install fails at its last stage with the hint, and the game stays playable.
TEST_F(PlayWindow, InstallingWhileTheGameFolderIsInUseKeepsTheGameAndSaysWhatToDo) {
    const std::string game = path_text(installed->game());
    auto bound = testing::run_program("/bin/mount", {"--bind", game, game});
    if (bound.status != 0) GTEST_SKIP() << "cannot mount here: " << bound.err;
    const std::string before = testing::read_text(installed->game() / "PalmshoreNative.exe");
    auto run = installed->install();
    testing::run_program("/bin/umount", {game});
    EXPECT_EQ(run.status, 1) << testing::describe(run);
    EXPECT_NE(run.err.find("is the game or a file in it still open?"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Close the game if it is running, then retry."), std::string::npos) << run.err;
    EXPECT_EQ(testing::read_text(installed->game() / "PalmshoreNative.exe"), before);
    EXPECT_TRUE(fs::exists(installed->game() / "PalmshoreNative.real"));
}

}  // namespace
}  // namespace palmshore
