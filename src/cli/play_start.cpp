#include "cli/play_start.h"

#include <filesystem>

#include "data_folder/state.h"
#include "download/source_checkout.h"
#include "pipeline/game_launch.h"
#include "platform/folders.h"
#include "util/version.h"

namespace palmshore {
namespace fs = std::filesystem;

PlayStart play_without_window(const Home& home) {
    if (platform::target_kind(installed_game_path(home)) != platform::EntryKind::file) return {};
    // A development build's game comes from a checkout, whose changes the version says nothing of.
    if (!is_development_build() && load_state(home).built_version != launcher_version) return {};
    if (auto newer = latest_release(play_release_limit_seconds)) return {.started = false, .release = std::move(newer)};
    // A game that does not start is the window's to report: its Play button says why.
    if (!play_game(home)) return {};
    return {.started = true, .release = std::nullopt};
}

}  // namespace palmshore
