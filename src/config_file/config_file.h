// The game's configuration file, Config.toml (game_config_path of the home), where `dvd_root` in
// the [paths] table names the folder of the disc data the game reads. The install stage points it
// at the extracted disc once the game is installed; nothing else in the file changes, down to
// comments, key order, quoting and spacing.
//
// Errors, the file left as it was in each case:
//   "Cannot read {file}: {reason}"   unreadable (a missing file counts as empty), larger than
//                                     1 MiB, or not UTF-8 text
//   "{file} is not valid TOML, so it was left unchanged: {parser's message with line and column}"
//   "{file} was left unchanged: {reason}"   an edit that would change another setting (never
//                                            expected; the edit is checked before it is written)
//   the messages of write_file_atomic when it cannot be written
#pragma once

#include <filesystem>

#include "util/result.h"

namespace palmshore {

// A UTF-8 byte order mark is dropped and not written back.
[[nodiscard]] Status set_dvd_root(const std::filesystem::path& config, const std::filesystem::path& disc_folder);

}  // namespace palmshore
