// Starting the installed game, and the desktop shortcut that starts the launcher with --play.
//
// The shortcut never points at the game itself: every start from the desktop goes through the
// launcher, which first checks for a launcher update and a stale build.
#pragma once

#include <filesystem>

#include "data_folder/home.h"
#include "util/result.h"

namespace palmshore {

// Starts home/game/PalmshoreNative.exe in home/game and returns as soon as it runs; the game is
// never waited for, and it keeps running when the launcher ends.
// Errors: "The game is not installed yet." (missing, a folder, or a link to one);
// "Cannot start the game: {reason}".
[[nodiscard]] Status play_game(const Home& home);

// Puts "Palmshore Native" on the desktop, replacing one of that name: the running launcher with
// --play --home "{home}", and --portable for a portable home. Blocks until it is written.
// Errors: "The game is not installed yet."; the system's message when the launcher's own path is
// not available; "Cannot create the shortcut: {reason}".
[[nodiscard]] Status create_desktop_shortcut(const Home& home);

// The same for a given launcher program (the tests start a stand-in).
[[nodiscard]] Status create_desktop_shortcut(const Home& home, const std::filesystem::path& launcher);

}  // namespace palmshore
