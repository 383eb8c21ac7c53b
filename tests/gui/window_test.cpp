// The launcher's window as a user meets it: the real program on an Xvfb display (Mesa's llvmpipe
// draws it), driven by the mouse and the keyboard through xdotool, by files dropped the way a
// file manager drops them and by the real zenity dialog, and read back pixel by pixel. Every screen
// it reaches is saved as a PNG under the build folder (tests/gui/screens).
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "disc/disc_images.h"
#include "gui/card_pixels.h"
#include "gui/shown_texts.h"
#include "gui/window_process.h"
#include "gui/x11_session.h"
#include "support/http_server.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "util/path_text.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Image;
using testing::Pixel;
using testing::badge_fail;
using testing::badge_ok;
using testing::border;
using testing::card_fill;
using testing::card_left;
using testing::card_right;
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

const char* const dotnet_fixture =
    "#!/bin/sh\n"
    "echo 'Microsoft.NETCore.App 8.0.11 [/usr/share/dotnet/shared/Microsoft.NETCore.App]'\n";

constexpr Pixel plain_fill{18, 110, 160};
constexpr Pixel primary_disabled{160, 186, 150};
constexpr Pixel focus_ring{122, 206, 98};

// The main card's scroll bar, along its right edge.
bool scroll_bar_shown(const Image& image) {
    int count = 0;
    for (int y = 60; y < std::min(image.height, 600); ++y)
        for (int x = 920; x < std::min(image.width, 950); ++x) count += near(image.at(x, y), normal_button, 8);
    return count > 200;
}

// The screen's action row at the foot of the main card: a pale (disabled) Continue and a brown
// normal button beside it, in view without scrolling.
bool action_row_shown(const Image& image) {
    int pale = 0, brown = 0;
    for (int y = 540; y < 618; ++y)
        for (int x = card_left + 2; x < card_right - 2; ++x) {
            pale += near(image.at(x, y), primary_disabled, 2);
            brown += near(image.at(x, y), normal_button, 2);
        }
    return pale > 2000 && brown > 800;
}

// How far two pictures of the main card are apart: the mean difference of their channels (0 to
// 255) and the share of pixels where some channel differs by more than 64.
struct Difference {
    double mean = 0, share = 0;
};
Difference card_difference(const Image& a, const Image& b) {
    long total = 0, far = 0, pixels = 0;
    for (int y = 42; y < 616; ++y)
        for (int x = card_left + 2; x < card_right - 2; ++x) {
            const Pixel p = a.at(x, y), q = b.at(x, y);
            const int dr = std::abs(p.r - q.r), dg = std::abs(p.g - q.g), db = std::abs(p.b - q.b);
            total += dr + dg + db;
            far += std::max({dr, dg, db}) > 64;
            ++pixels;
        }
    return {static_cast<double>(total) / (3.0 * pixels), static_cast<double>(far) / pixels};
}

class Window : public ::testing::Test {
protected:
    explicit Window(int screen_width = 1280, int screen_height = 800) : xvfb(screen_width, screen_height) {
        x.create_atom("_MOTIF_WM_HINTS");
        fs::create_directories(dir / "bin");
        env = {{"DISPLAY", xvfb.display()},
               {"WAYLAND_DISPLAY", std::nullopt},
               {"SDL_VIDEODRIVER", std::nullopt},
               {"HOME", path_text(dir / "user")},
               {"LOCALAPPDATA", path_text(dir / "appdata")},
               {"PATH", path_text(dir / "bin") + ":/usr/bin:/bin"},
               {"LANG", "C.UTF-8"},
               {"LC_ALL", std::nullopt},
               {"PALMSHORE_LAUNCHER_LANG", std::nullopt},
               // Nothing answers here: the update check ends at once, without the network.
               {"PALMSHORE_RELEASES_API", "http://127.0.0.1:9/releases/latest"}};
    }

    void install_dotnet() {
        testing::write_text(dir / "bin/dotnet", dotnet_fixture);
        fs::permissions(dir / "bin/dotnet", fs::perms::owner_all);
    }

    // Starts the launcher (by default the one that knows the fixture disc) and waits for its
    // first frame on the screen.
    void launch(std::vector<std::string> arguments = {}, const char* program = PALMSHORE_KNOWN_DISC_LAUNCHER) {
        launcher = std::make_unique<testing::WindowProcess>(program, arguments, env);
        ASSERT_TRUE(testing::eventually([&] {
            window = x.find_window("Palmshore Native");
            if (window == 0 || !x.geometry(window).mapped) return false;
            Image image = x.capture(window);
            return image.width > 0 && image.at(1, 1) == border;
            // At 192 dpi llvmpipe draws four times the pixels, on a machine that may be busy.
        }, 60s)) << launcher->error_output();
        x.focus(window);
    }

    Image shot() { return x.capture(window); }

    // Waits for the screen to show what `condition` looks for; nothing when it does not come, and
    // the caller ends the test.
    std::optional<Image> until(const std::function<bool(const Image&)>& condition, const char* what) {
        // After a failed step nothing waits: the test is ending.
        if (HasFatalFailure()) return std::nullopt;
        Image image;
        const bool seen = testing::eventually([&] {
            image = shot();
            return image.width > 0 && condition(image);
        });
        if (seen) return image;
        ADD_FAILURE() << "not seen: " << what << "\n" << launcher->error_output();
        save(image, std::string("failed-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        return std::nullopt;
    }

    std::optional<Image> until_heading(const std::u32string& text, const char* what) {
        const int expected = heading_font.ink_width(text);
        return until([&](const Image& image) { return std::abs(heading_width(image) - expected) <= 3; }, what);
    }

    void save(const Image& image, const std::string& name) { image.save_png(fs::path(PALMSHORE_SCREENSHOTS) / (name + ".png")); }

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
    std::optional<Image> click_until(int x_in_window, int y_in_window, const std::function<bool(const Image&)>& next,
                                     const char* what) {
        move_pointer(x_in_window, y_in_window);
        xdotool({"click", "1"});
        if (HasFatalFailure()) return std::nullopt;
        auto shown = until(next, what);
        move_pointer(600, 630);
        return shown;
    }
    void key(const std::string& name) { xdotool({"key", "--clearmodifiers", name}); }
    // GNOME's animations off, in a settings file of the test's own that gsettings reads.
    void still_beach() {
        testing::write_text(dir / "config/glib-2.0/settings/keyfile",
                            "[org/gnome/desktop/interface]\nenable-animations=false\n");
        env["GSETTINGS_BACKEND"] = "keyfile";
        env["XDG_CONFIG_HOME"] = path_text(dir / "config");
    }
    void tabs(int count) {
        for (int i = 0; i < count; ++i) key("Tab");
    }
    // Closes the launcher and waits until its window is gone.
    void close() {
        launcher.reset();
        ASSERT_TRUE(testing::eventually([&] { return x.find_window("Palmshore Native") == 0; }));
    }
    // Shift held the way a hand holds it: SDL reads the modifiers back from the server, and a
    // chord sent within a millisecond may already be over when it asks.
    void shift_key(const std::string& name) {
        xdotool({"keydown", "shift"});
        std::this_thread::sleep_for(100ms);
        xdotool({"key", name});
        std::this_thread::sleep_for(100ms);
        xdotool({"keyup", "shift"});
    }

    // Drops the files and waits for the main card to show something else than before, so that
    // what is looked for next is the answer to this drop and not the last one.
    void drop(const std::vector<fs::path>& files) {
        const Image before = shot();
        ASSERT_TRUE(x.drop_files(window, 600, 400, files));
        ASSERT_TRUE(until([&](const Image& image) { return !same_card(image, before); }, "the card to change after the drop"));
    }

    // The window's test mode that writes every frame's texts and where they went.
    fs::path boxes() const { return dir / "texts.tsv"; }
    void report_texts() { env["PALMSHORE_LAUNCHER_TEXT_BOXES"] = path_text(boxes()); }
    std::optional<testing::ShownFrame> until_texts(const std::function<bool(const testing::ShownFrame&)>& condition,
                                                   const std::string& what) {
        if (HasFatalFailure()) return std::nullopt;
        std::optional<testing::ShownFrame> frame;
        const bool seen = testing::eventually([&] {
            frame = testing::read_shown_frame(boxes());
            return frame && condition(*frame);
        });
        if (seen) return frame;
        ADD_FAILURE() << "not seen: " << what << "\nlast frame's texts:\n"
                      << (fs::exists(boxes()) ? testing::read_text(boxes()) : std::string("none")) << "\n"
                      << launcher->error_output();
        save(shot(), "failed-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        return std::nullopt;
    }
    // A stand-in for the desktop's opener (xdg-open) that notes what it was asked to open.
    fs::path record_opener() {
        const fs::path opened = dir / "opened.txt";
        testing::write_text(dir / "bin/xdg-open", fmt::format("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '{}'\n", path_text(opened)));
        fs::permissions(dir / "bin/xdg-open", fs::perms::owner_all);
        return opened;
    }

    testing::XvfbServer xvfb;
    testing::X11Client x{xvfb.display()};
    testing::TempDir dir;
    std::map<std::string, std::optional<std::string>> env;
    std::unique_ptr<testing::WindowProcess> launcher;
    unsigned long window = 0;
    TextFont heading_font{"DejaVuSans-Bold.ttf", 28.0f};
};

bool supported_disc_shown(const Image& image) {
    return count_in_card(image, badge_ok) > 200 && count_in_card(image, primary) > 2000;
}

bool refused_disc_shown(const Image& image) {
    return count_in_card(image, badge_fail) > 200 && count_in_card(image, primary) < 100 &&
           count_in_card(image, primary_disabled) > 2000;
}

TEST_F(Window, OpensBorderlessOnTheDiscScreenOverTheMovingBeach) {
    ASSERT_NO_FATAL_FAILURE(launch());
    const auto geometry = x.geometry(window);
    EXPECT_EQ(geometry.width, 980);
    EXPECT_EQ(geometry.height, 640);
    // The Motif hints say: decorations given, and none of them.
    const auto hints = x.cardinal_property(window, "_MOTIF_WM_HINTS");
    ASSERT_GE(hints.size(), 3u);
    EXPECT_EQ(hints[0] & 2, 2);
    EXPECT_EQ(hints[2], 0);

    const auto shown = until_heading(U"Your disc", "the disc screen in English");
    ASSERT_TRUE(shown);
    const Image& image = *shown;
    save(image, "disc-en");
    EXPECT_EQ(image.at(600, 500), card_fill);
    EXPECT_EQ(image.at(1, 300), border);
    EXPECT_GT(count_in_card(image, primary_disabled), 2000) << "the disabled Continue";
    // The background is a scene, not a fill: the strip above the card holds many colours.
    std::set<std::tuple<int, int, int>> colours;
    for (int y = 0; y < 38; ++y)
        for (int x_at = 240; x_at < 680; ++x_at) {
            Pixel p = image.at(x_at, y);
            colours.insert({p.r, p.g, p.b});
        }
    EXPECT_GT(colours.size(), 50u);
    // Focused, it moves: the sea in the side panel changes between two looks.
    std::this_thread::sleep_for(300ms);
    const Image later = shot();
    int changed = 0;
    for (int y = 330; y < 480; y += 3)
        for (int x_at = 5; x_at < 230; x_at += 3) changed += later.at(x_at, y) != image.at(x_at, y);
    EXPECT_GT(changed, 50);
}

TEST_F(Window, ShowsTheDroppedDiscsReportAndOnlyTheSupportedOneMayContinue) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(until_heading(U"Your disc", "the disc screen"));
    testing::write_text(dir / "notes.txt", "not a disc");
    fs::create_directories(dir / "folder");
    struct Row {
        const char* name;
        std::vector<fs::path> files;
        bool supported;
    };
    const Row rows[] = {
        {"disc-supported", {testing::known_wii_iso()}, true},
        {"disc-gamecube", {testing::gamecube_iso(), testing::known_wii_iso()}, false},  // only the first counts
        {"disc-unreadable", {dir / "notes.txt"}, false},
        {"disc-folder", {dir / "folder"}, false},
        {"disc-other-game", {testing::other_wii_iso()}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(drop(row.files));
        const auto image = until(row.supported ? supported_disc_shown : refused_disc_shown, row.name);
        ASSERT_TRUE(image);
        save(*image, std::string(row.name) + "-en");
    }
}

TEST_F(Window, KeyboardContinuesToThePcCheckAndCheckAgainRunsItAgain) {
    ASSERT_NO_FATAL_FAILURE(launch({path_text(testing::known_wii_iso())}));
    ASSERT_TRUE(until(supported_disc_shown, "the supported disc from the command line"));
    // Tab from nothing focused reaches the screen's own buttons first: "Choose disc image…", then
    // Continue; Enter presses it.
    tabs(2);
    key("Return");
    ASSERT_TRUE(until_heading(U"Your PC", "the PC screen"));
    // The items outgrow the card, but the action row stays in view at its foot.
    const auto shown = until(action_row_shown, "Back and Continue at the card's foot");
    ASSERT_TRUE(shown);
    const Image before = *shown;
    save(before, "pc-en");
    const int failing = count_in_card(before, badge_fail, 4);
    EXPECT_GT(failing, 200) << "the .NET item fails without dotnet";

    install_dotnet();
    // The .NET item's download button, "Change…", Back, then "Check again" (Continue is disabled
    // while an item fails).
    tabs(4);
    key("Return");
    const auto after = until([&](const Image& image) { return count_in_card(image, badge_fail, 4) < failing - 200; },
                             ".NET passes after Check again");
    ASSERT_TRUE(after);
    EXPECT_GT(count_in_card(*after, badge_ok, 4), count_in_card(before, badge_ok, 4));
    save(*after, "pc-checked-again-en");
}

TEST_F(Window, TheOtherFlagSwitchesTheRunningWindowAndIsRemembered) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(until_heading(U"Your disc", "English first"));
    const int spanish_width = heading_font.ink_width(U"Tu disco");
    const auto spanish = click_until(spanish_flag_x, flag_y,
                                     [&](const Image& image) { return std::abs(heading_width(image) - spanish_width) <= 3; },
                                     "Spanish after the click");
    ASSERT_TRUE(spanish);
    save(*spanish, "disc-es");
    EXPECT_EQ(testing::read_text(dir / "appdata/PalmshoreNative/launcher-language.txt"), "es");
    const int english_width = heading_font.ink_width(U"Your disc");
    ASSERT_TRUE(click_until(english_flag_x, flag_y,
                            [&](const Image& image) { return std::abs(heading_width(image) - english_width) <= 3; },
                            "English again"));
    EXPECT_EQ(testing::read_text(dir / "appdata/PalmshoreNative/launcher-language.txt"), "en");
}

TEST_F(Window, SpanishFromTheVariableOnEveryScreenItReaches) {
    env["PALMSHORE_LAUNCHER_LANG"] = "es";
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(until_heading(U"Tu disco", "Spanish from the start"));
    testing::write_text(dir / "notes.txt", "not a disc");
    struct Row {
        std::vector<fs::path> files;
        bool (*shown)(const Image&);
        const char* name;
    };
    const Row rows[] = {{{dir / "notes.txt"}, refused_disc_shown, "disc-unreadable-es"},
                        {{testing::gamecube_iso()}, refused_disc_shown, "disc-gamecube-es"},
                        {{testing::known_wii_iso()}, supported_disc_shown, "disc-supported-es"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(drop(row.files));
        const auto image = until(row.shown, row.name);
        ASSERT_TRUE(image);
        save(*image, row.name);
    }
    tabs(2);
    key("Return");
    ASSERT_TRUE(until_heading(U"Tu PC", "the PC screen"));
    // Spanish details wrap more, and the action row still shows without scrolling.
    const auto pc = until(action_row_shown, "Back and Continue at the card's foot");
    ASSERT_TRUE(pc);
    save(*pc, "pc-es");
}

TEST_F(Window, OpensOnTheReadyScreenWhenTheGameIsInstalled) {
    testing::write_text(dir / "home/game/PalmshoreNative.exe", "game");
    for (const char* language : {"en", "es"}) {
        SCOPED_TRACE(language);
        env["PALMSHORE_LAUNCHER_LANG"] = language;
        ASSERT_NO_FATAL_FAILURE(launch({"--home", path_text(dir / "home")}));
        const bool english = std::string(language) == "en";
        const auto ready = until_heading(english ? U"Ready to play" : U"Listo para jugar", "the ready screen");
        ASSERT_TRUE(ready);
        save(*ready, std::string("ready-") + language);
        launcher.reset();
        ASSERT_TRUE(testing::eventually([&] { return x.find_window("Palmshore Native") == 0; }));
    }
}

TEST_F(Window, ChoosesTheDiscInTheRealFileDialog) {
    ASSERT_NO_FATAL_FAILURE(launch());
    const auto shown = until_heading(U"Your disc", "the disc screen");
    ASSERT_TRUE(shown);
    const Image& image = *shown;
    // "Choose disc image…" is the only brown button of the card.
    long sum_x = 0, sum_y = 0, count = 0;
    for (int y = 100; y < 400; ++y)
        for (int x_at = card_left + 10; x_at < card_right; ++x_at)
            if (image.at(x_at, y) == normal_button) {
                sum_x += x_at;
                sum_y += y;
                ++count;
            }
    ASSERT_GT(count, 1000);
    // The pointer stays on the button: the dialog is the next thing the window shows.
    move_pointer(static_cast<int>(sum_x / count), static_cast<int>(sum_y / count));
    xdotool({"click", "1"});
    unsigned long dialog = 0;
    ASSERT_TRUE(testing::eventually([&] {
        dialog = x.find_window("Choose your Marooned Isle disc image");
        return dialog != 0 && x.geometry(dialog).mapped;
    })) << "zenity's dialog did not appear\n" << launcher->error_output();
    // GTK fills the dialog in a little after mapping it; typed keys before that are lost.
    std::this_thread::sleep_for(1500ms);
    x.focus(dialog);
    xdotool({"key", "--clearmodifiers", "ctrl+l"});
    std::this_thread::sleep_for(500ms);
    xdotool({"type", "--delay", "20", path_text(testing::known_wii_iso())});
    std::this_thread::sleep_for(300ms);
    xdotool({"key", "Return"});
    const auto chosen = until(supported_disc_shown, "the chosen disc");
    ASSERT_TRUE(chosen);
    save(*chosen, "disc-chosen-en");
}

TEST_F(Window, ReportsAMissingDialogProgramInTheBanner) {
    env["PATH"] = path_text(dir / "bin");  // no zenity on this PATH
    ASSERT_NO_FATAL_FAILURE(launch());
    const auto shown = until_heading(U"Your disc", "the disc screen");
    ASSERT_TRUE(shown);
    const Image& image = *shown;
    long sum_x = 0, sum_y = 0, count = 0;
    for (int y = 100; y < 400; ++y)
        for (int x_at = card_left + 10; x_at < card_right; ++x_at)
            if (image.at(x_at, y) == normal_button) {
                sum_x += x_at;
                sum_y += y;
                ++count;
            }
    ASSERT_GT(count, 1000);
    // The banner is a red card above the heading, which moves down under it.
    const auto banner = click_until(static_cast<int>(sum_x / count), static_cast<int>(sum_y / count),
                                    [](const Image& i) { return count_in_card(i, badge_fail, 2) > 150; }, "the banner");
    ASSERT_TRUE(banner);
    save(*banner, "banner-en");
}

// A build without a release key shows a newer release in the update panel, whose button opens
// the release's page in the browser (here a stand-in xdg-open that notes its arguments) instead
// of updating the launcher.
TEST_F(Window, WithoutAReleaseKeyTheUpdatePanelOpensTheReleasePage) {
    testing::HttpServer server;
    const std::string page = "https://example.com/palmshore/releases/tag/v0.2.0";
    server.serve("/latest", fmt::format(R"({{"tag_name":"v0.2.0","body":"Faster builds","html_url":"{}","assets":[
        {{"name":"PalmshoreLauncher-linux-x86_64","browser_download_url":"{}","size":5}}]}})",
                                        page, server.url("/files/launcher")),
                 "application/json");
    env["PALMSHORE_RELEASES_API"] = server.url("/latest");
    const fs::path opened = dir / "opened.txt";
    testing::write_text(dir / "bin/xdg-open", fmt::format("#!/bin/sh\nprintf '%s\\n' \"$@\" > '{}'\n", path_text(opened)));
    fs::permissions(dir / "bin/xdg-open", fs::perms::owner_all);

    launch();
    constexpr Pixel new_version_green{46, 110, 36};
    const auto shown = until([](const Image& i) { return count_in_card(i, new_version_green, 4) > 100; }, "the update panel");
    ASSERT_TRUE(shown);
    const Image& panel = *shown;
    save(panel, "update-panel-keyless-en");
    // The panel's button is the card's only primary one while no disc is chosen.
    long sum_x = 0, sum_y = 0, count = 0;
    for (int y = 42; y < 616; ++y)
        for (int x_at = card_left + 2; x_at < card_right - 2; ++x_at)
            if (panel.at(x_at, y) == primary) {
                sum_x += x_at;
                sum_y += y;
                ++count;
            }
    ASSERT_GT(count, 500);
    move_pointer(static_cast<int>(sum_x / count), static_cast<int>(sum_y / count));
    xdotool({"click", "1"});
    ASSERT_TRUE(testing::eventually([&] { return fs::exists(opened) && !testing::read_text(opened).empty(); }))
        << launcher->error_output();
    move_pointer(600, 630);
    EXPECT_EQ(testing::read_text(opened), page + "\n");
    EXPECT_TRUE(server.requests_for("/files/launcher").empty());
    EXPECT_TRUE(launcher->running());
}

TEST_F(Window, WithoutGlsl140TheBackgroundIsThePlainFill) {
    env["MESA_GL_VERSION_OVERRIDE"] = "3.0";
    env["MESA_GLSL_VERSION_OVERRIDE"] = "130";
    ASSERT_NO_FATAL_FAILURE(launch({path_text(testing::known_wii_iso())}));
    const auto shown = until(supported_disc_shown, "the supported disc on the plain fill");
    ASSERT_TRUE(shown);
    const Image& image = *shown;
    save(image, "plain-background-en");
    for (auto [x_at, y] : {std::pair{120, 400}, std::pair{5, 630}, std::pair{600, 20}}) EXPECT_EQ(image.at(x_at, y), plain_fill);
    EXPECT_EQ(launcher->error_output().find("sea shader"), std::string::npos) << launcher->error_output();
    // Nothing animates here, so nothing redraws by itself: the PC screen's scroll bar, which the
    // toolkit adds a frame after the content outgrew the card, must still appear without input.
    tabs(2);
    key("Return");
    ASSERT_TRUE(until_heading(U"Your PC", "the PC screen"));
    ASSERT_TRUE(until(scroll_bar_shown, "the PC screen's scroll bar on the plain fill"));
}

// Where a colour lies in the main card: its bounding box, empty when it is not there.
struct Box {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    bool empty() const { return right < left; }
    void add(int x, int y) {
        left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
    }
};

// A hover text that appeared between two pictures: the box of what changed outside the focused
// button (which the focus recolours and rings), and the least distance from its edge to the
// text's ink inside.
struct HoverText {
    Box box;
    int margin = 0;
};
HoverText hover_text(const Image& before, const Image& after, const Box& focused) {
    HoverText hover;
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x) {
            const bool on_focused = x >= focused.left && x <= focused.right && y >= focused.top && y <= focused.bottom;
            if (!on_focused && after.at(x, y) != before.at(x, y)) hover.box.add(x, y);
        }
    hover.margin = 1 << 20;
    const Box& b = hover.box;
    for (int y = b.top; y <= b.bottom; ++y)
        for (int x = b.left; x <= b.right; ++x) {
            const Pixel p = after.at(x, y);
            if (p.r > 150) continue;  // the text is dark brown; the fill and the border are light
            hover.margin = std::min({hover.margin, x - b.left, b.right - x, y - b.top, b.bottom - y});
        }
    return hover;
}

// The Ready screen's hover text shown for the keyboard's focus: it keeps a margin around its text
// (the descenders too), and it covers nothing of the button row.
TEST_F(Window, ReadyScreensHoverTextsKeepTheirMargins) {
    testing::write_text(dir / "home/game/PalmshoreNative.exe", "game");
    still_beach();  // so that only the hover text changes the picture
    ASSERT_NO_FATAL_FAILURE(launch({"--home", path_text(dir / "home")}));
    const auto ready = until_heading(U"Ready to play", "the ready screen");
    ASSERT_TRUE(ready);
    // The button row: Play, and "Update / rebuild" beside it at the same height.
    Box play, update;
    for (int y = 42; y < 616; ++y)
        for (int x_at = card_left; x_at < card_right; ++x_at)
            if (ready->at(x_at, y) == primary) play.add(x_at, y);
    ASSERT_FALSE(play.empty());
    for (int y = play.top; y <= play.bottom; ++y)
        for (int x_at = play.right + 1; x_at < card_right; ++x_at)
            if (ready->at(x_at, y) == normal_button) update.add(x_at, y);
    ASSERT_FALSE(update.empty());
    // The focus ring lies just outside the button.
    const Box ring{update.left - 6, update.top - 6, update.right + 6, update.bottom + 6};
    // Tab twice: Play, then "Update / rebuild", whose hover text shows for the focus.
    const Image rest = shot();
    tabs(2);
    // Once the ring is around "Update / rebuild" (Play is no longer focused), whatever else changed
    // is its hover text.
    const auto ringed = [&](const Image& image) {
        int count = 0;
        for (int y = ring.top; y <= ring.bottom; ++y)
            for (int x_at = ring.left; x_at <= ring.right; ++x_at) count += near(image.at(x_at, y), focus_ring, 2);
        return count > 100;
    };
    const auto focused = until([&](const Image& image) { return ringed(image) && !hover_text(rest, image, ring).box.empty(); },
                               "the ring and the hover text for the focus");
    ASSERT_TRUE(focused);
    save(*focused, "ready-hover-focus-en");
    const HoverText by_focus = hover_text(rest, *focused, ring);
    EXPECT_GT(by_focus.box.top, std::max(play.bottom, ring.bottom)) << "the hover text covers the button row";
    EXPECT_GE(by_focus.margin, 6);
}

// Tab starts on the screen's own first button, not in the window's frame.
TEST_F(Window, TabFromAFreshWindowReachesChooseDiscImageFirst) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(until_heading(U"Your disc", "the disc screen"));
    const auto ring_pixels = [](const Image& image) {
        int count = 0;
        for (int y = 100; y < 400; ++y)
            for (int x_at = card_left + 10; x_at < card_right; ++x_at) count += near(image.at(x_at, y), focus_ring, 2);
        return count;
    };
    EXPECT_EQ(ring_pixels(shot()), 0);
    key("Tab");
    const auto ringed = until([&](const Image& image) { return ring_pixels(image) > 300; }, "the ring around Choose disc image…");
    ASSERT_TRUE(ringed);
    save(*ringed, "tab-first-en");
}

// The arrow keys move the focus between rows and within one, where Tab would go elsewhere, and
// Shift+Tab goes back. Down from "Choose disc image…" is Continue; the other rows start on the PC
// screen with nothing focused, where Tab goes to "Change…", Back, Continue and then the side
// panel, and end with Enter on wherever the focus went.
TEST_F(Window, ArrowKeysMoveTheFocusToTheNextRow) {
    install_dotnet();
    ASSERT_NO_FATAL_FAILURE(launch({path_text(testing::known_wii_iso())}));
    ASSERT_TRUE(until(supported_disc_shown, "the supported disc from the command line"));
    key("Tab");
    key("Down");
    key("Return");
    ASSERT_TRUE(until_heading(U"Your PC", "the PC screen after Down and Enter"));
    ASSERT_NO_FATAL_FAILURE(close());

    const char* const folder_dialog = "Where should Palmshore Native keep its files?";
    struct Row {
        const char* name;
        int tabs;  // 2: Back, 3: Continue
        std::vector<std::string> keys;
        const char32_t* heading;  // the screen Enter leads to, or none for the folder dialog
    };
    const Row rows[] = {
        {"Left from Continue is Back", 3, {"Left"}, U"Your disc"},
        {"Right from Continue stays, the row ends there", 3, {"Right"}, U"Before the first build"},
        {"Right from Back is Continue", 2, {"Right"}, U"Before the first build"},
        {"Up from Continue is Change… in the card above", 3, {"Up"}, nullptr},
        {"Shift+Tab from Continue is Back", 3, {"shift+Tab"}, U"Your disc"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(launch({path_text(testing::known_wii_iso())}));
        ASSERT_TRUE(until(supported_disc_shown, "the supported disc from the command line"));
        tabs(2);
        key("Return");
        ASSERT_TRUE(until_heading(U"Your PC", "the PC screen"));
        ASSERT_TRUE(until([](const Image& image) { return count_in_card(image, primary) > 2000; }, "Continue enabled"));
        tabs(row.tabs);
        for (const std::string& name : row.keys) {
            if (name == "shift+Tab") shift_key("Tab");
            else key(name);
        }
        key("Return");
        if (row.heading != nullptr) {
            ASSERT_TRUE(until_heading(row.heading, "the screen after Enter"));
        } else {
            ASSERT_TRUE(testing::eventually([&] {
                const unsigned long dialog = x.find_window(folder_dialog);
                return dialog != 0 && x.geometry(dialog).mapped;
            })) << "the folder dialog did not appear\n" << launcher->error_output();
        }
        ASSERT_NO_FATAL_FAILURE(close());
    }
}

// A click counts where it was made, however late the window reads it: the window is stopped
// while the pointer clicks Continue and moves on, and when it goes on, it reads a press and a
// release on Continue with the pointer elsewhere.
TEST_F(Window, AClickReadLateCountsWhereItWasMade) {
    install_dotnet();
    ASSERT_NO_FATAL_FAILURE(launch({path_text(testing::known_wii_iso())}));
    const auto disc = until(supported_disc_shown, "the supported disc from the command line");
    ASSERT_TRUE(disc);
    Box continue_button;
    for (int y = 42; y < 616; ++y)
        for (int x_at = card_left; x_at < card_right; ++x_at)
            if (disc->at(x_at, y) == primary) continue_button.add(x_at, y);
    ASSERT_FALSE(continue_button.empty());

    ASSERT_EQ(::kill(launcher->pid(), SIGSTOP), 0);
    move_pointer((continue_button.left + continue_button.right) / 2, (continue_button.top + continue_button.bottom) / 2);
    xdotool({"click", "1"});
    move_pointer(600, 630);
    ASSERT_EQ(::kill(launcher->pid(), SIGCONT), 0);
    ASSERT_TRUE(until_heading(U"Your PC", "the PC screen after the click"));
}

// A point is 1/96 inch: at Xft.dpi 144 and 192 the window and all it draws grow by 1.5 and 2, and
// at 192 the picture, shrunk to half, is the 96 dpi one.
class LargeScreen : public Window {
protected:
    LargeScreen() : Window(2560, 1600) {}
};

TEST_F(LargeScreen, SizesArePointsAtTheDesktopsDpi) {
    const std::string image_path = path_text(testing::known_wii_iso());
    ASSERT_NO_FATAL_FAILURE(launch({image_path}));
    const auto shown = until(supported_disc_shown, "the supported disc at 96 dpi");
    ASSERT_TRUE(shown);
    const Image normal = *shown;
    save(normal, "dpi-96");
    EXPECT_EQ(x.geometry(window).width, 980);
    EXPECT_EQ(x.geometry(window).height, 640);

    ASSERT_NO_FATAL_FAILURE(close());
    x.set_resources("Xft.dpi:\t144\n");
    ASSERT_NO_FATAL_FAILURE(launch({image_path}));
    EXPECT_EQ(x.geometry(window).width, 1470);
    EXPECT_EQ(x.geometry(window).height, 960);
    const auto card = until([](const Image& image) { return image.at(900, 750) == card_fill; }, "the card at 144 dpi");
    ASSERT_TRUE(card);
    save(*card, "dpi-144");

    ASSERT_NO_FATAL_FAILURE(close());
    x.set_resources("Xft.dpi:\t192\n");
    ASSERT_NO_FATAL_FAILURE(launch({image_path}));
    EXPECT_EQ(x.geometry(window).width, 1960);
    EXPECT_EQ(x.geometry(window).height, 1280);
    const auto seen_large = until([](const Image& image) { return supported_disc_shown(image.shrunk(2)); },
                                  "the supported disc at 192 dpi");
    ASSERT_TRUE(seen_large);
    const Image& large = *seen_large;
    save(large, "dpi-192");
    const Image half = large.shrunk(2);
    save(half, "dpi-192-half");
    const Difference difference = card_difference(half, normal);
    std::cout << "main card at 192 dpi shrunk to half against 96 dpi: mean channel difference " << difference.mean
              << " of 255, pixels off by more than 64: " << difference.share * 100 << " %\n";
    // Text rasterised at twice the size is not the 96 dpi text averaged down, so edges differ a
    // little; a layout off by a point or a missing scale would move whole lines.
    EXPECT_LT(difference.mean, 4.0);
    EXPECT_LT(difference.share, 0.02);
}

TEST_F(Window, AScaleTooLargeForTheScreenTakesTheLargestThatFits) {
    // 200 % on a 1280 x 800 screen: 1.25 is the most that fits its height.
    x.set_resources("Xft.dpi:\t192\n");
    ASSERT_NO_FATAL_FAILURE(launch());
    EXPECT_EQ(x.geometry(window).width, 1225);
    EXPECT_EQ(x.geometry(window).height, 800);
}

// A path in three CJK scripts shows their glyphs from the system's fonts; without any font for
// them the boxes stay and the window works all the same.
TEST_F(Window, PathsInChineseJapaneseAndKoreanShowTheirGlyphs) {
    const fs::path folder = dir / "user" / "日本語" / "中文" / "한국어";
    fs::create_directories(folder);
    fs::create_symlink(testing::known_wii_iso(), folder / "disc.iso");
    ASSERT_NO_FATAL_FAILURE(launch({path_text(folder / "disc.iso")}));
    const auto shown = until(supported_disc_shown, "the supported disc under a CJK path");
    ASSERT_TRUE(shown);
    const Image with_font = *shown;
    save(with_font, "cjk-path-en");
    ASSERT_NO_FATAL_FAILURE(close());

    testing::write_text(dir / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>" PALMSHORE_FALLBACK_FONTS
                                            "</dir><cachedir>" + path_text(dir / "font-cache") + "</cachedir></fontconfig>\n");
    env["FONTCONFIG_FILE"] = path_text(dir / "fonts.conf");
    ASSERT_NO_FATAL_FAILURE(launch({path_text(folder / "disc.iso")}));
    const auto seen_without = until(supported_disc_shown, "the supported disc without a CJK font");
    ASSERT_TRUE(seen_without);
    const Image& without = *seen_without;
    save(without, "cjk-path-no-font-en");
    int differing = 0;
    for (int y = 42; y < 400; ++y)
        for (int x_at = card_left + 2; x_at < card_right - 2; ++x_at) differing += with_font.at(x_at, y) != without.at(x_at, y);
    EXPECT_GT(differing, 300) << "the glyphs and the boxes look alike";
}

// With GNOME's animations off the beach is one still scene: it is drawn, and it does not move.
TEST_F(Window, WithAnimationsOffTheBeachStandsStill) {
    still_beach();
    ASSERT_NO_FATAL_FAILURE(launch());
    const auto shown = until_heading(U"Your disc", "the disc screen");
    ASSERT_TRUE(shown);
    const Image& image = *shown;
    save(image, "still-beach-en");
    std::set<std::tuple<int, int, int>> colours;
    for (int y = 0; y < 38; ++y)
        for (int x_at = 240; x_at < 680; ++x_at) {
            Pixel p = image.at(x_at, y);
            colours.insert({p.r, p.g, p.b});
        }
    EXPECT_GT(colours.size(), 50u) << "the scene, not the plain fill";
    // Tab makes the window draw a frame, which shows by the focus ring around "Choose disc
    // image…": outside the card that frame must be the first one's, pixel for pixel.
    key("Tab");
    const auto focused = until([&](const Image& later) { return count_in_card(later, focus_ring) > 300; },
                               "the focus ring around Choose disc image…");
    ASSERT_TRUE(focused);
    int changed = 0;
    for (int y = 0; y < focused->height; ++y)
        for (int x_at = 0; x_at < focused->width; ++x_at) {
            const bool in_card = x_at >= card_left && x_at < card_right && y >= 42 && y < 616;
            changed += !in_card && focused->at(x_at, y) != image.at(x_at, y);
        }
    EXPECT_EQ(changed, 0);
}

TEST_F(Window, WithoutAnyDisplayTheLauncherSaysSoAndExitsWithOne) {
    env["DISPLAY"] = std::nullopt;
    testing::WindowProcess headless(PALMSHORE_KNOWN_DISC_LAUNCHER, {}, env);
    EXPECT_EQ(headless.wait(30s), 1);
    EXPECT_EQ(headless.error_output().rfind("The launcher window could not open: no display was found", 0), 0u)
        << headless.error_output();

    // SDL's driver that draws nowhere is never a fallback; asked for by name it is taken, and what
    // stops the window then is that it has no OpenGL.
    env["SDL_VIDEODRIVER"] = "dummy";
    testing::WindowProcess dummy(PALMSHORE_KNOWN_DISC_LAUNCHER, {}, env);
    EXPECT_EQ(dummy.wait(30s), 1);
    EXPECT_EQ(dummy.error_output().find("no display was found"), std::string::npos) << dummy.error_output();
    EXPECT_EQ(dummy.error_output().rfind("The launcher window could not open: ", 0), 0u) << dummy.error_output();
}

}  // namespace
}  // namespace palmshore

namespace palmshore {
namespace {

// Before any image is chosen, the disc screen names the one disc this release builds from, in
// the window's language; a development build, which knows no disc's executable, says it takes none.
TEST_F(Window, TheEmptyDiscScreenNamesTheNeededDisc) {
    report_texts();
    struct Row {
        const char* language;
        const char* program;
        const char* line;
    };
    const Row rows[] = {
        {"en", PALMSHORE_KNOWN_DISC_LAUNCHER, "Needs: Marooned Isle for Wii, Europe (PAL), RTQP4K"},
        {"es", PALMSHORE_KNOWN_DISC_LAUNCHER, "Necesita: Marooned Isle para Wii, Europa (PAL), RTQP4K"},
        {"pt-BR", PALMSHORE_KNOWN_DISC_LAUNCHER, "Precisa de: Marooned Isle para Wii, Europa (PAL), RTQP4K"},
        {"en", PALMSHORE_LAUNCHER, "This development build supports no disc."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(fmt::format("{} {}", row.language, row.program));
        env["PALMSHORE_LAUNCHER_LANG"] = row.language;
        fs::remove(boxes());
        ASSERT_NO_FATAL_FAILURE(launch({}, row.program));
        const auto shown = until_texts([&](const testing::ShownFrame& f) { return f.find("text", row.line).has_value(); },
                                       row.line);
        ASSERT_TRUE(shown);
        // Under the drop note, and nothing is chosen yet.
        const auto line = shown->find("text", row.line);
        const auto note = shown->find_part("text", "ISO, WBFS");
        ASSERT_TRUE(note);
        EXPECT_GT(line->y0, note->y0);
        save(shot(), fmt::format("disc-needs-{}{}", row.language, std::string_view(row.program) == PALMSHORE_LAUNCHER ? "-dev" : ""));
        ASSERT_NO_FATAL_FAILURE(close());
    }
}

// Each refused image says what to do next, under what is wrong, and offers the players' guide on
// dumping a disc when this build links one.
TEST_F(Window, EachRefusedDiscSaysWhatToDoNext) {
    report_texts();
    const fs::path opened = record_opener();
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(until_heading(U"Your disc", "the disc screen"));
    testing::write_text(dir / "notes.txt", "not a disc");
    struct Row {
        const char* name;
        fs::path file;
        const char* next;
    };
    const Row rows[] = {
        {"disc-next-other-game", testing::other_wii_iso(), "Only the disc named above can be built: choose a dump of that disc."},
        {"disc-next-gamecube", testing::gamecube_iso(),
         "The image is of something else, not of a Wii disc: choose the dump of the disc named above."},
        {"disc-next-unreadable", dir / "notes.txt",
         "The file may be damaged or still being copied: wait until the copy has finished, or dump the disc again."},
    };
    const std::string guide = PALMSHORE_GUIDE_ADDRESS;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(drop({row.file}));
        const auto shown = until_texts([&](const testing::ShownFrame& f) { return f.find("text", row.next).has_value(); },
                                       row.next);
        ASSERT_TRUE(shown);
        const auto image = until(refused_disc_shown, row.name);
        ASSERT_TRUE(image);
        save(*image, row.name);
        EXPECT_EQ(shown->find("label", "How to dump your disc").has_value(), !guide.empty());
    }
    if (guide.empty()) return;
    // The guide opens on its page about dumping, in the window's language.
    const auto button = testing::read_shown_frame(boxes())->find("label", "How to dump your disc");
    ASSERT_TRUE(button);
    move_pointer(button->centre_x(), button->centre_y());
    xdotool({"click", "1"});
    ASSERT_TRUE(testing::eventually([&] { return fs::exists(opened); })) << launcher->error_output();
    EXPECT_EQ(testing::read_text(opened), guide + "/en.md#dumping-your-disc\n");
}

// The failing .NET item's button asks the desktop to open the download page; once a dotnet is on
// the PATH, the window checks again by itself when the user comes back to it.
TEST_F(Window, TheDotnetButtonOpensItsPageAndComingBackChecksAgain) {
    report_texts();
    const fs::path opened = record_opener();
    ASSERT_NO_FATAL_FAILURE(launch({path_text(testing::known_wii_iso())}));
    ASSERT_TRUE(until(supported_disc_shown, "the supported disc from the command line"));
    tabs(2);
    key("Return");
    ASSERT_TRUE(until_heading(U"Your PC", "the PC screen"));
    const auto shown = until_texts(
        [](const testing::ShownFrame& f) { return f.find("label", "Open the .NET download page").has_value(); },
        "the .NET item's button");
    ASSERT_TRUE(shown);
    const auto failing = until(action_row_shown, "the PC screen at rest");
    ASSERT_TRUE(failing);
    save(*failing, "pc-dotnet-button-en");
    const int failing_badges = count_in_card(*failing, badge_fail, 4);
    ASSERT_GT(failing_badges, 200);

    const auto button = shown->find("label", "Open the .NET download page");
    move_pointer(button->centre_x(), button->centre_y());
    xdotool({"click", "1"});
    ASSERT_TRUE(testing::eventually([&] { return fs::exists(opened); })) << launcher->error_output();
    move_pointer(600, 630);
    EXPECT_EQ(testing::read_text(opened), "https://dotnet.microsoft.com/download\n");

    // The user installs .NET in the browser's window, then comes back.
    install_dotnet();
    x.focus_nothing();
    x.focus(window);
    const auto green = until([&](const Image& image) { return count_in_card(image, badge_fail, 4) < failing_badges - 200; },
                             ".NET passes after the window got the focus back");
    ASSERT_TRUE(green);
    save(*green, "pc-dotnet-back-en");
    const auto after = testing::read_shown_frame(boxes());
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->find("label", "Open the .NET download page"));
    EXPECT_FALSE(after->find("label", "Check again"));
}

// A click on the Spanish flag shows no hover text after it: the flag's own would cover the
// minimise and close buttons beside it. (When texts show again is the model's HoverAfterClick.)
TEST_F(Window, AClickOnTheFlagLeavesNoHoverTextOverTheButtons) {
    report_texts();
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(until_heading(U"Your disc", "English first"));
    move_pointer(spanish_flag_x, flag_y);
    xdotool({"click", "1"});
    const int spanish_width = heading_font.ink_width(U"Tu disco");
    const auto spanish = until([&](const Image& image) { return std::abs(heading_width(image) - spanish_width) <= 3; },
                               "Spanish after the click");
    ASSERT_TRUE(spanish);
    // The pointer rests on the flag while the beach keeps drawing frames: none has a hover text.
    // The texts are read after each new frame on the screen (the beach moves in every one).
    Image previous = shot();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(testing::eventually([&] {
            Image now = shot();
            if (now.rgb == previous.rgb) return false;
            previous = std::move(now);
            return true;
        })) << "the window draws its next frame";
        const auto frame = testing::read_shown_frame(boxes());
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->find("text", "Tu disco").has_value(), true);
        for (const auto& hover : frame->of_kind("hover")) ADD_FAILURE() << "hover text shown: " << hover.text;
    }
    const Image image = shot();
    save(image, "flag-clicked-no-hover-es");
    // The minimise and close buttons are uncovered: their brown bodies are whole.
    int covered = 0;
    for (int y = 10; y < 31; ++y)
        for (int x_at = 897; x_at < 967; ++x_at) {
            if (x_at > 926 && x_at < 939) continue;  // the gap between them
            const Pixel p = image.at(x_at, y);
            covered += p.r > 240 && p.g > 230 && p.b > 200;  // a hover box's pale fill
        }
    EXPECT_LT(covered, 40);
}

}  // namespace
}  // namespace palmshore
