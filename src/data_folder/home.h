// The data folder ("home") and the fixed names inside it and in the base folder.
//
// The base folder is PalmshoreNative inside the user's local application data folder; it holds
// the remembered home and language, and the game's own settings unless the home is portable.
// It is also the default home.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "util/result.h"

namespace palmshore {

struct Home {
    std::filesystem::path path;  // absolute, unless it was given empty
    bool portable = false;       // the game keeps its settings and saves in path/UserData
};

std::filesystem::path base_folder();

// The home named on the command line or in the window, else the remembered one, else the base
// folder; made absolute against the current folder. Never fails: a remembered folder that is
// unreadable or not an absolute path silently gives the default.
Home resolve_home(const std::optional<std::string>& home, bool portable);

// Remembers the chosen home for the next start; choosing the base folder forgets the choice, so
// the default follows a later change of the user's application data folder.
[[nodiscard]] Status remember_home(const Home& home);

// Marks a portable home, so the game keeps its settings beside it. Does nothing for other homes.
[[nodiscard]] Status write_portable_marker(const Home& home);

std::filesystem::path game_config_path(const Home& home);
std::filesystem::path installed_game_path(const Home& home);

// Fixed names inside the home.
namespace home_names {
inline constexpr const char* state_file = "launcher-state.json";
inline constexpr const char* lock_file = "launcher.lock";
inline constexpr const char* portable_marker = "portable.txt";
inline constexpr const char* toolchain = "toolchain";
inline constexpr const char* deps = "deps";
inline constexpr const char* downloads = "_downloads";
inline constexpr const char* source = "source";
inline constexpr const char* disc = "disc";
inline constexpr const char* build = "build";
inline constexpr const char* game = "game";
inline constexpr const char* game_program = "PalmshoreNative.exe";
inline constexpr const char* logs = "logs";
inline constexpr const char* user_data = "UserData";
inline constexpr const char* config = "Config.toml";
inline constexpr const char* location_file = "launcher-location.txt";
inline constexpr const char* language_file = "launcher-language.txt";
}  // namespace home_names

}  // namespace palmshore
