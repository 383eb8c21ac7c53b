/*
 * Starts the installed game and writes the desktop shortcut. Each entry point first checks that
 * the installed game path is a file, and returns the same not-installed failure when it is not.
 */
#include "pipeline/game_launch.h"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "platform/desktop_shortcut.h"
#include "platform/detached_process.h"
#include "platform/environment.h"
#include "platform/folders.h"
#include "util/path_text.h"

namespace palmshore {
namespace {

namespace fs = std::filesystem;

constexpr const char* not_installed = "The game is not installed yet.";

// Links are followed: a link to the game counts, a link to a folder does not.
bool game_is_installed(const Home& home) {
    // target_kind follows links, so a link to a folder fails this check.
    return platform::target_kind(installed_game_path(home)) == platform::EntryKind::file;
}

}  // namespace

Status play_game(const Home& home) {
    if (!game_is_installed(home)) return fail(not_installed);
    const fs::path game = installed_game_path(home);
    // A returned error means the start failed. The game's own folder is its working directory.
    if (auto error = platform::start_detached(game, game.parent_path()))
        return fail(fmt::format("Cannot start the game: {}", error.message()));
    return {};
}

Status create_desktop_shortcut(const Home& home) {
    if (!game_is_installed(home)) return fail(not_installed);
    // Resolves the running program's path, then hands off to the overload that takes a launcher
    // path.
    auto launcher = platform::own_executable_path();
    if (!launcher) return fail("The system cannot tell where the launcher's own program file is.");
    return create_desktop_shortcut(home, *launcher);
}

Status create_desktop_shortcut(const Home& home, const fs::path& launcher) {
    // The check repeats here because this overload is also called directly.
    if (!game_is_installed(home)) return fail(not_installed);
    std::vector<std::string> arguments{"--play", "--home", path_text(home.path)};
    // Added so a start from the shortcut opens the home the same portable way.
    if (home.portable) arguments.emplace_back("--portable");
    if (auto made = platform::create_launcher_shortcut(launcher, arguments); !made)
        return fail(fmt::format("Cannot create the shortcut: {}", made.error()));
    return {};
}

}  // namespace palmshore
