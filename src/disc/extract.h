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
// Every byte written is checked against the partition's own hash tree on the way (hash_tree.h);
// damaged files are still written, so that all of them can be named, and the extraction then
// fails. `notes` receives lines for the log: one per damaged file, or unchecked_disc_note for a
// disc that carries no hashes.
//
// Errors (the first ends the extraction): the open errors of game_partition.h, "Cannot create
// {}: {}", "Cannot write {}: {}", "The disc's file table is invalid: {}", "Bad file name in the
// disc's file table: {}", "Refusing unsafe file name in the disc's file table: {}", "Cannot
// read {} from the disc: {}", "Cancelled." and damaged_disc_message followed by "{} does not
// match the disc's own checksums." (or "{} and {} more files do not match ...").
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "disc/extract_progress.h"
#include "util/cancel.h"
#include "util/result.h"

namespace palmshore::disc {

using NoteSink = std::function<void(std::string_view line)>;

inline constexpr std::string_view damaged_disc_message = "The disc image is damaged: ";
inline constexpr std::string_view unchecked_disc_note =
    "This disc image carries no checksums of its own: its files are extracted unchecked.";

// HashCheck::off leaves the hash tree alone, for measuring what the check costs.
enum class HashCheck { on, off };

// `hash_threads`: the workers that hash clusters beside the extraction, 0 for the hardware's
// threads less one (hash_pool.h); a count is for measuring how the check scales.
[[nodiscard]] Status extract_game_data(const std::filesystem::path& image, const std::filesystem::path& dir,
                                       const ProgressSink& progress, const CancelFlag& cancel,
                                       const NoteSink& notes = {}, HashCheck check = HashCheck::on,
                                       unsigned hash_threads = 0);

// True for names that would leave their folder or name a folder itself: ".", "..", any name
// with a slash or a backslash, and any the system reads as a drive or root (Windows "C:x").
bool is_unsafe_name(std::string_view name);

}  // namespace palmshore::disc
