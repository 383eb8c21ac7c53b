// What the two play screens do: start the game, put the shortcut on the desktop, rebuild after a
// launcher update. Each runs on the UI thread; its failure goes to the banner.
#include "gui/launcher_app.h"
#include "pipeline/game_launch.h"

namespace palmshore {

void LauncherApp::play() {
    // Success changes nothing here: the game runs beside the window.
    if (auto started = play_game(home); !started) error = started.error();
}

void LauncherApp::create_shortcut() {
    if (!installed_game_exists()) {
        error = "The game is not installed yet.";
        return;
    }
    if (auto created = create_desktop_shortcut(home); !created) {
        error = created.error();
        return;
    }
    shortcut_created = true;
}

bool LauncherApp::launcher_updated_card_shown() const {
    return !update_release && installed_game_is_stale(home, state, source);
}

void LauncherApp::update_the_game() {
    if (disc_supported()) start_build();
    else screen = Screen::Disc;
}

}  // namespace palmshore
