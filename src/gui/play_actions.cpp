// What the two play screens do: start the game, put the shortcut on the desktop, rebuild after a
// launcher update. Each starts on the UI thread (the shortcut is written on a worker); its failure
// goes to the banner.
#include <thread>

#include "gui/launcher_app.h"
#include "gui/texts.h"
#include "pipeline/game_launch.h"

namespace palmshore {

void LauncherApp::play() {
    if (self_update_running()) return;
    // Success changes nothing here: the game runs beside the window.
    if (auto started = play_game(home); !started) error = started.error();
}

void LauncherApp::create_shortcut() {
    if (!installed_game_exists()) {
        error = window_text("banner.game_not_installed");
        return;
    }
    if (shortcut_write) return;
    auto [sender, receiver] = single_message_channel<Status>();
    std::thread([sender = std::move(sender), home = home, wake = wake_]() mutable {
        sender.send(create_desktop_shortcut(home));
        wake();
    }).detach();
    shortcut_write.emplace(std::move(receiver));
}

void LauncherApp::receive_shortcut() {
    if (!shortcut_write) return;
    std::optional<Status> message;
    const Poll poll = shortcut_write->try_receive(message);
    if (poll == Poll::Pending) return;
    shortcut_write.reset();
    if (poll == Poll::Closed) return;
    if (!*message) error = message->error();
    else shortcut_created = true;
}

bool LauncherApp::launcher_updated_card_shown() const {
    return !update_release && installed_game_is_stale(home, state, source);
}

void LauncherApp::update_the_game() {
    if (disc_supported()) start_build();
    else screen = Screen::Disc;
}

}  // namespace palmshore
