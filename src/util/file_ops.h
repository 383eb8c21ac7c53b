// File operations that never leave a half-written file or a half-replaced folder behind.
//
// Every operation returns nothing or a message in the launcher's form, "Cannot <verb> <path>:
// <system reason>", ready to show; callers may put their own context in front.
//
//   write_file_atomic   writes a file through a ".tmp" sibling, flushed to disk, renamed over
//                       the target: readers see the old or the new file, never a mixture.
//   replace_path        swaps a prepared sibling file or folder into place, keeping the old one
//                       (renamed ".old-<seconds>") until the new one is there.
//   replace_path_durably  the same, with every file of the staged folder flushed to disk first.
//   copy_tree           copies a folder tree; files already in the destination stay.
//   sync_tree           mirrors a folder, rewriting only what differs, and counts the changes.
//   remove_path         deletes whatever is at a path; links are removed, never followed.
//
// The operations take no locks: the build lock keeps a second launcher out of the same home.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "util/result.h"

namespace palmshore {

// Name of the pin file that stamps an unpacked folder; mirrors never copy, compare or delete it.
inline constexpr std::string_view pin_file_name = ".palmshore-pin";

// `bytes` may hold any bytes, text or not.
[[nodiscard]] Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

[[nodiscard]] Status replace_path(const std::filesystem::path& target, const std::filesystem::path& staged);

// replace_path for a folder that a stage filled and whose record is saved once it is in place:
// every file in `staged` is first pushed to the disk, so that after a power cut the record never
// vouches for files that came back empty or short. (The renames themselves are made durable by
// replace_path.) Error: "Cannot write {path}: {reason}" for a file or folder that could not be
// flushed, or replace_path's.
[[nodiscard]] Status replace_path_durably(const std::filesystem::path& target, const std::filesystem::path& staged);

[[nodiscard]] Status copy_tree(const std::filesystem::path& source, const std::filesystem::path& destination);

// The number of entries that were copied or deleted.
[[nodiscard]] Result<std::uint64_t> sync_tree(const std::filesystem::path& source,
                                              const std::filesystem::path& destination);

// A path that does not exist is success. The error is the system's own.
[[nodiscard]] std::error_code remove_path(const std::filesystem::path& path);

// The same path with `suffix` appended to its last component: launcher-state.json gives
// launcher-state.json.tmp. A path without a last component gets the suffix as its last component.
std::filesystem::path path_with_suffix(const std::filesystem::path& path, std::string_view suffix);

// Whole seconds since 1970-01-01 UTC; 0 before that.
std::uint64_t unix_now();

// Copies a file over `to`. A link at `to` is removed first, so that a copy never writes through
// it into whatever the link points at.
[[nodiscard]] std::error_code copy_file_over(const std::filesystem::path& from, const std::filesystem::path& to);

// True when both paths name the same place component by component, each name compared as the file
// system compares names (on Windows without regard to case). A trailing separator or a doubled
// one makes no component of its own. Neither path is looked up on the disk.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// True when `path` is a folder and not a link or junction to one.
bool is_real_folder(const std::filesystem::path& path);

// "Cannot <verb> <path>: <reason>", the launcher's message form.
std::string cannot(std::string_view verb, const std::filesystem::path& path, const std::error_code& reason);
std::string cannot(std::string_view verb, const std::filesystem::path& path, std::string_view reason);
std::string copy_error(const std::filesystem::path& path, const std::error_code& reason);
std::string delete_error(const std::filesystem::path& path, const std::error_code& reason);

}  // namespace palmshore
