// The build from the window alone, as a user goes through it: the fixture launcher on an Xvfb
// display, the fixture toolchain on the test server, the fixture source package and disc, and
// this machine's CMake, Ninja and compiler doing the work. One home carries the whole story, so
// that the costly first build happens once: disc, PC check, build plan, the build to the installed
// game; a compile that fails, its log on the clipboard and the retry; a cancel during the compile;
// and the window closed during a build. The screens are saved as PNGs in English and Spanish.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "gui/card_pixels.h"
#include "gui/window_process.h"
#include "gui/x11_session.h"
#include "install_test_support.h"
#include "support/temp_dir.h"
#include "util/path_text.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;
namespace fixture = testing::pipeline_fixture;
using namespace std::chrono_literals;
using testing::Image;
using testing::Pixel;
using testing::badge_fail;
using testing::badge_ok;
using testing::border;
using testing::buttons;
using testing::card_left;
using testing::card_right;
using testing::content_left;
using testing::content_top;
using testing::count_in_card;
using testing::english_flag_x;
using testing::flag_y;
using testing::heading_width;
using testing::near;
using testing::normal_button;
using testing::primary;
using testing::same_card;
using testing::spanish_flag_x;
using testing::TextFont;

constexpr int close_x = 953, close_y = 20;
// The stage markers' column: the card's inner edge.
constexpr int marker_left = content_left + 10, marker_right = content_left + 40;

constexpr Pixel failure_card_fill{252, 226, 214};
constexpr Pixel log_fill{58, 36, 20};

// The rows (top to bottom) where the stage markers of a colour are, one per marker; the stage card
// ends where the failure card or the log panel begins.
std::vector<int> marker_rows(const Image& image, Pixel colour) {
    std::vector<int> rows;
    int last = -100;
    for (int y = content_top; y < 618; ++y) {
        const Pixel edge = image.at(900, y);  // right of the stage names, clear of the corners
        if (near(edge, failure_card_fill, 2) || near(edge, badge_fail, 2) || near(edge, log_fill, 2)) break;
        int hits = 0;
        for (int x = marker_left; x < marker_right; ++x) hits += near(image.at(x, y), colour, 2);
        if (hits < 4) continue;
        if (y - last > 3) rows.push_back(y);
        last = y;
    }
    return rows;
}

// The tools of the launcher's build: the processes that carry the home's marker, other than the
// launcher and the spawn service it forks at its start (the same program).
std::vector<pid_t> tools_of(const testing::InstallHome& home, int launcher) {
    auto found = testing::processes_with_env(home.marker);
    std::erase_if(found, [&](pid_t pid) {
        std::error_code error;
        return pid == launcher ||
               fs::read_symlink(fmt::format("/proc/{}/exe", pid), error) == fixture::launcher();
    });
    return found;
}

bool compiling(const testing::InstallHome& home, int launcher, const std::string& source) {
    for (pid_t pid : tools_of(home, launcher)) {
        std::ifstream file(fmt::format("/proc/{}/cmdline", pid), std::ios::binary);
        const std::string command((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (command.find(source) != std::string::npos) return true;
    }
    return false;
}

class BuildWindow : public ::testing::Test {
protected:
    BuildWindow() {
        x.create_atom("_MOTIF_WM_HINTS");
        env = {{"DISPLAY", xvfb.display()},
               {"WAYLAND_DISPLAY", std::nullopt},
               {"SDL_VIDEODRIVER", std::nullopt},
               {"HOME", path_text(dir / "user")},
               {"LANG", "C.UTF-8"},
               {"LC_ALL", std::nullopt},
               {"PALMSHORE_LAUNCHER_LANG", std::nullopt},
               {"PALMSHORE_RELEASES_API", "http://127.0.0.1:9/releases/latest"}};
        for (const auto& [name, value] : home.options().env) env[name] = value;
    }

    void launch() {
        launcher = std::make_unique<testing::WindowProcess>(
            fixture::launcher(), std::vector<std::string>{"--home", path_text(home.path), path_text(home.image)}, env);
        ASSERT_TRUE(testing::eventually([&] {
            window = x.find_window("Palmshore Native");
            if (window == 0 || !x.geometry(window).mapped) return false;
            Image image = x.capture(window);
            return image.width > 0 && image.at(1, 1) == border;
        })) << launcher->error_output();
        x.focus(window);
    }

    Image shot() { return x.capture(window); }

    // Waits for the screen to show what `condition` looks for; nothing when it does not come, and
    // the caller ends the test.
    std::optional<Image> until(const std::function<bool(const Image&)>& condition, const std::string& what,
                               std::chrono::milliseconds limit = 30s) {
        // After a failed step nothing waits: the test is ending.
        if (HasFatalFailure()) return std::nullopt;
        Image image;
        const bool seen = testing::eventually(
            [&] {
                image = shot();
                return image.width > 0 && condition(image);
            },
            limit);
        if (seen) return image;
        ADD_FAILURE() << "not seen: " << what << "\n" << launcher->error_output();
        save(image, "failed-" + what);
        return std::nullopt;
    }

    std::function<bool(const Image&)> heading_is(const std::u32string& text) {
        const int expected = heading_font.ink_width(text);
        return [expected](const Image& image) { return std::abs(heading_width(image) - expected) <= 3; };
    }
    std::optional<Image> until_heading(const std::u32string& text, const std::string& what,
                                       std::chrono::milliseconds limit = 30s) {
        return until(heading_is(text), what, limit);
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
    // Clicks there and keeps the pointer on the spot until the screen shows what the click leads
    // to, since a busy window may read the click a while later; then the pointer rests below the
    // card, where it hovers over nothing.
    std::optional<Image> click_until(std::pair<int, int> at, const std::function<bool(const Image&)>& next,
                                     const std::string& what, std::chrono::milliseconds limit = 30s) {
        move_pointer(at.first, at.second);
        xdotool({"click", "1"});
        if (HasFatalFailure()) return std::nullopt;
        auto shown = until(next, what, limit);
        move_pointer(600, 630);
        return shown;
    }
    // The screen once the pointer has left it alone: the same main card in two pictures in a row
    // (a hover text goes a frame after the pointer), and showing what `condition` looks for.
    std::optional<Image> settled(const std::function<bool(const Image&)>& condition, const std::string& what) {
        std::optional<Image> last;
        return until(
            [&](const Image& image) {
                const bool same = last && same_card(*last, image);
                last = image;
                return same && condition(image);
            },
            what);
    }
    // The main card scrolled down to its end, where a stopped build's buttons are, once it shows
    // what `condition` looks for.
    std::optional<Image> scrolled_to_end(const std::function<bool(const Image&)>& condition, const std::string& what) {
        move_pointer(600, 300);
        xdotool({"click", "--repeat", "20", "--delay", "20", "5"});
        move_pointer(600, 630);
        return settled(condition, what);
    }

    // The screen's green button at the foot of the card (Continue, Start), pressed once it shows,
    // until the screen shows what it leads to. (Shift+Tab from nothing focused starts in the title
    // strip, so the pointer does it.)
    std::optional<Image> press_last_button(const std::function<bool(const Image&)>& next, const std::string& what,
                                           std::chrono::milliseconds limit = 30s) {
        const auto screen = until([](const Image& image) { return !buttons(image, primary).empty(); },
                                  "a green button before " + what);
        if (!screen) return std::nullopt;
        return click_until(buttons(*screen, primary).back(), next, what, limit);
    }

    // The screen in Spanish for its picture, then English again.
    void save_in_both(const Image& english, const std::string& name, const std::u32string& english_heading,
                      const std::u32string& spanish_heading) {
        save(english, name + "-en");
        ASSERT_TRUE(click_until({spanish_flag_x, flag_y}, heading_is(spanish_heading), name + " in Spanish"));
        const auto spanish = settled(heading_is(spanish_heading), name + " in Spanish without the flag's hover text");
        ASSERT_TRUE(spanish);
        save(*spanish, name + "-es");
        ASSERT_TRUE(click_until({english_flag_x, flag_y}, heading_is(english_heading), name + " in English again"));
    }

    // From any screen but the build's: the disc dropped on the window, its check, the PC check,
    // and the build plan.
    void to_build_plan() {
        ASSERT_TRUE(x.drop_files(window, 600, 400, {home.image}));
        ASSERT_TRUE(until_heading(U"Your disc", "the disc screen after the drop"));
        ASSERT_TRUE(until([](const Image& image) { return count_in_card(image, badge_ok) > 200 && count_in_card(image, primary) > 2000; },
                          "the supported disc"));
        ASSERT_TRUE(press_last_button(heading_is(U"Your PC"), "the PC screen"));
        ASSERT_TRUE(until([](const Image& image) { return count_in_card(image, primary) > 2000; }, "Continue enabled on the PC screen"));
        ASSERT_TRUE(press_last_button(heading_is(U"Before the first build"), "the build plan"));
    }

    testing::TempDir dir;
    testing::InstallHome home{dir};
    testing::XvfbServer xvfb;
    testing::X11Client x{xvfb.display()};
    std::map<std::string, std::optional<std::string>> env;
    std::unique_ptr<testing::WindowProcess> launcher;
    unsigned long window = 0;
    TextFont heading_font{"DejaVuSans-Bold.ttf", 28.0f};
};

TEST_F(BuildWindow, FromTheDiscToTheGameThroughAFailureACancelAndAClose) {
    const std::chrono::milliseconds whole_build = testing::install_time_limit;
    auto server = home.server_if_needed();
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(to_build_plan());

    // The plan, then the build it starts, with every stage done in the end.
    const auto plan = until_heading(U"Before the first build", "the build plan");
    ASSERT_TRUE(plan);
    ASSERT_NO_FATAL_FAILURE(
        save_in_both(*plan, "build-plan", U"Before the first build", U"Antes de la primera compilación"));
    const auto building = press_last_button(heading_is(U"Building the game"), "the build screen");
    ASSERT_TRUE(building);
    ASSERT_NO_FATAL_FAILURE(save_in_both(*building, "building", U"Building the game", U"Construyendo el juego"));
    ASSERT_TRUE(until_heading(U"The game is ready", "the installed game", whole_build));
    EXPECT_EQ(testing::game_tree(home.game()), testing::complete_game_tree());
    server.reset();

    // A compile that fails: the failed stage is the fifth, after four done.
    const fs::path broken = home.path / "source/runtime/src/broken.cpp";
    testing::write_text(broken, "this is not C++\n");
    ASSERT_NO_FATAL_FAILURE(to_build_plan());
    // The heading's width alone does not tell "The build stopped" from "Building the game".
    const auto stopped_heading = heading_is(U"The build stopped");
    const auto failed = press_last_button(
        [&](const Image& image) { return stopped_heading(image) && !marker_rows(image, badge_fail).empty(); },
        "the failure", whole_build);
    ASSERT_TRUE(failed);
    ASSERT_NO_FATAL_FAILURE(save_in_both(*failed, "build-failed", U"The build stopped", U"La compilación se detuvo"));
    EXPECT_EQ(marker_rows(*failed, badge_ok).size(), 4u);
    const auto crosses = marker_rows(*failed, badge_fail);
    ASSERT_EQ(crosses.size(), 1u);
    EXPECT_GT(crosses[0], marker_rows(*failed, badge_ok).back());

    // Copy log: the run's log, its lines ended the Windows way.
    const auto footer = scrolled_to_end([](const Image& image) { return buttons(image, normal_button).size() == 2; },
                                        "Copy log and Open log folder");
    ASSERT_TRUE(footer);
    save(*footer, "build-failed-end-en");
    const auto copy_log = buttons(*footer, normal_button)[0];
    move_pointer(copy_log.first, copy_log.second);
    xdotool({"click", "1"});
    std::optional<std::string> pasted;
    ASSERT_TRUE(testing::eventually([&] { return (pasted = x.clipboard_text()).has_value(); }, 10s));
    move_pointer(600, 630);
    std::vector<fs::path> logs;
    for (const auto& entry : fs::directory_iterator(home.path / "logs")) logs.push_back(entry.path());
    std::ranges::sort(logs);
    std::string log = testing::read_text(logs.back());
    ASSERT_TRUE(log.ends_with('\n'));
    log.pop_back();
    std::string expected;
    for (char c : log) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(*pasted, expected);
    EXPECT_NE(pasted->find("broken.cpp"), std::string::npos);

    // Retry once the fault is gone.
    fs::remove(broken);
    const auto retry = scrolled_to_end([](const Image& image) { return buttons(image, primary).size() == 1; }, "Retry");
    ASSERT_TRUE(retry);
    ASSERT_TRUE(click_until(buttons(*retry, primary)[0], heading_is(U"The game is ready"), "the installed game after Retry",
                            whole_build));

    // Cancel during the compile: every tool ends, the screen says stopped.
    const fs::path slow = home.path / "source/runtime/src/slow.cpp";
    // Nested loops under the compiler's per-loop limit: minutes of constant evaluation.
    testing::write_text(slow,
                        "constexpr unsigned long long spin() {\n"
                        "  unsigned long long s = 0;\n"
                        "  for (unsigned long long i = 0; i < 200000; ++i)\n"
                        "    for (unsigned long long j = 0; j < 200000; ++j) s += i ^ j;\n"
                        "  return s;\n"
                        "}\n"
                        "constexpr unsigned long long spun = spin();\n");
    ASSERT_NO_FATAL_FAILURE(to_build_plan());
    ASSERT_TRUE(press_last_button(heading_is(U"Building the game"), "the build screen of the cancelled build"));
    ASSERT_TRUE(testing::eventually([&] { return compiling(home, launcher->pid(), "slow.cpp"); }, whole_build))
        << launcher->error_output();
    const auto with_cancel = until([](const Image& image) { return buttons(image, normal_button).size() == 1; }, "Cancel");
    ASSERT_TRUE(with_cancel);
    const auto stopped = click_until(buttons(*with_cancel, normal_button)[0], heading_is(U"Stopped"), "the stopped build", 60s);
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(testing::eventually([&] { return tools_of(home, launcher->pid()).empty(); }, 10s));
    EXPECT_TRUE(marker_rows(*stopped, badge_fail).empty());
    ASSERT_NO_FATAL_FAILURE(save_in_both(*stopped, "build-cancelled", U"Stopped", U"Detenido"));
    const auto stopped_end = scrolled_to_end([](const Image& image) { return buttons(image, primary).size() == 1; },
                                             "Retry after the cancel");
    ASSERT_TRUE(stopped_end);
    save(*stopped_end, "build-cancelled-end-en");

    // Retry, and the window closed during the compile: the launcher ends, and its tools before it.
    const auto again = buttons(*stopped_end, primary)[0];
    move_pointer(again.first, again.second);
    xdotool({"click", "1"});
    ASSERT_TRUE(testing::eventually([&] { return compiling(home, launcher->pid(), "slow.cpp"); }, whole_build));
    move_pointer(close_x, close_y);
    xdotool({"click", "1"});
    EXPECT_EQ(launcher->wait(30s), 0) << launcher->error_output();
    EXPECT_EQ(testing::wait_until_gone(home.marker, 10s), std::vector<pid_t>{});
}

}  // namespace
}  // namespace palmshore
