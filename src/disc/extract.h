// Writes the game partition of a Wii disc image to a folder: the system files under sys/, the
// ticket, TMD, certificate chain and H3 table beside it, and every FST file under files/.
//
// Calling: check the disc first (check_disc); the verdict is not checked here. The target may
// exist; files already there are overwritten. The file table and every name in it are checked
// before the first folder is created, so a disc refused for its table writes nothing. Nothing written is removed on failure, so callers
// that need all-or-nothing extract into a staging folder. `progress` receives (written, total)
// after every piece; `cancel` is read before each file and after each piece.
//
// File data is read and decrypted on a worker thread while this thread writes (read_ahead.h).
//
// Errors (the first ends the extraction): the open errors of game_partition.h, "Cannot create
// {}: {}", "Cannot write {}: {}", "The disc's file table is invalid: {}", "Bad file name in the
// disc's file table: {}", "Refusing unsafe file name in the disc's file table: {}", "Cannot
// read {} from the disc: {}" and "Cancelled.".
#pragma once

#include <filesystem>

#include "disc/extract_progress.h"
#include "util/cancel.h"
#include "util/result.h"

namespace palmshore::disc {

[[nodiscard]] Status extract_game_data(const std::filesystem::path& image, const std::filesystem::path& dir,
                                       const ProgressSink& progress, const CancelFlag& cancel);

// True for names that would leave their folder or name a folder itself: ".", "..", any name
// with a slash or a backslash, and any the system reads as a drive or root (Windows "C:x").
bool is_unsafe_name(std::string_view name);

}  // namespace palmshore::disc
