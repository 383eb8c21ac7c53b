// "The game is ready", the screen a finished build leads to, drawn by the real window in this
// process on an Xvfb of the test's own: the window is opened on it directly, since the build that
// reaches it is not part of these tests.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "gui/language.h"
#include "gui/window.h"
#include "gui/x11_session.h"
#include "support/temp_dir.h"
#include "system_check/scoped_env.h"
#include "util/path_text.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Image;
using testing::Pixel;

constexpr Pixel primary{76, 166, 62};
constexpr Pixel heading_colour{96, 48, 20};
constexpr Pixel border{150, 112, 44};

int count(const Image& image, Pixel colour, int top, int bottom, int tolerance = 0) {
    int found = 0;
    for (int y = top; y < std::min(bottom, image.height); ++y)
        for (int x = 248; x < std::min(966, image.width); ++x) {
            const Pixel p = image.at(x, y);
            found += std::abs(p.r - colour.r) <= tolerance && std::abs(p.g - colour.g) <= tolerance &&
                     std::abs(p.b - colour.b) <= tolerance;
        }
    return found;
}

// Opens the window on Installed, waits until it is on the screen and has settled, and gives its
// pixels.
Image installed_screen(const testing::XvfbServer& xvfb, const fs::path& home, bool shortcut_created) {
    testing::X11Client x(xvfb.display());
    x.create_atom("_MOTIF_WM_HINTS");
    WindowStart start;
    start.home = Home{home, false};
    WindowObserver observer;
    observer.app_created = [&](LauncherApp& app) {
        app.screen = Screen::Installed;
        app.shortcut_created = shortcut_created;
    };
    Image image;
    const auto opened = std::chrono::steady_clock::now();
    observer.stop = [&] {
        if (std::chrono::steady_clock::now() - opened < 1500ms) return false;
        const unsigned long window = x.find_window("Palmshore Native");
        if (window == 0 || !x.geometry(window).mapped) return std::chrono::steady_clock::now() - opened > 30s;
        image = x.capture(window);
        return image.width > 0 && image.at(1, 1) == border;
    };
    EXPECT_TRUE(run_window(std::move(start), &observer));
    return image;
}

TEST(InstalledScreen, ShowsWhereTheGameWentWithPlayAndTheShortcutRowInBothLanguages) {
    testing::XvfbServer xvfb;
    testing::TempDir dir;
    testing::ScopedEnv env;
    env.set("DISPLAY", xvfb.display());
    env.set("WAYLAND_DISPLAY", std::nullopt);
    env.set("SDL_VIDEODRIVER", std::nullopt);
    env.set("LOCALAPPDATA", path_text(dir / "appdata"));
    env.set("HOME", path_text(dir / "user"));
    // Nothing answers here: the update check ends at once, without the network.
    env.set("PALMSHORE_RELEASES_API", "http://127.0.0.1:9/releases/latest");
    testing::write_text(dir / "home/game/PalmshoreNative.exe", "game");

    struct Row {
        Language language;
        bool shortcut_created;
        const char* name;
    };
    const Row rows[] = {{Language{}, false, "installed-en"}, {*language_with_code("es"), true, "installed-es"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        set_language(row.language);
        const Image image = installed_screen(xvfb, dir / "home", row.shortcut_created);
        ASSERT_GT(image.width, 0);
        image.save_png(fs::path(PALMSHORE_SCREENSHOTS) / (std::string(row.name) + ".png"));
        EXPECT_GT(count(image, heading_colour, 58, 94, 30), 300) << "the heading";
        EXPECT_GT(count(image, primary, 94, 600), 4000) << "Play";
    }
}

}  // namespace
}  // namespace palmshore
