// The desktop shortcut's start (--play): the game starts at once when nothing needs the window,
// and the window opens whenever that is not certain.
//
// The window is needed when the game is not installed, when a release build finds the game built
// by another launcher version, when the release service offers a newer launcher within the time
// limit, or when the game does not start. A service that is down or slow only costs the limit.
#pragma once

#include <optional>

#include "data_folder/home.h"
#include "download/release_client.h"

namespace palmshore {

struct PlayStart {
    bool started = false;            // the game runs: no window
    std::optional<Release> release;  // the newer launcher that the window offers
};

inline constexpr long play_release_limit_seconds = 4;

PlayStart play_without_window(const Home& home);

}  // namespace palmshore
