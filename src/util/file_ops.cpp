/*
 * File helpers built on the platform layer: comparing paths the way the file system does, copying
 * over links, writing a file and swapping in a staged folder so that the target is either wholly
 * old or wholly new, and copying or deleting trees without following links. Failures are English
 * sentences built by cannot from the "failure.cannot_" texts, so that failure_message can read
 * them back into the window's language. write_file_atomic and replace_path both stage next to the
 * target and then rename.
 */
#include "util/file_ops.h"

#include <chrono>
#include <vector>

#include <fmt/format.h>

#include "platform/files.h"
#include "platform/folders.h"
#include "texts/message.h"
#include "util/path_text.h"

namespace palmshore {
namespace fs = std::filesystem;

// True only when entry_kind reports a folder; a link, any other kind, or a failed lookup gives
// false.
bool is_real_folder(const fs::path& path) { return platform::entry_kind(path) == platform::EntryKind::folder; }

namespace {

// The path's components as the file system compares them, without the empty last one that a
// trailing separator makes. The root is one separator however it was written ("C:/" or "C:\").
std::vector<fs::path::string_type> component_keys(const fs::path& path) {
    std::vector<fs::path::string_type> keys;
    for (const fs::path& component : path) {
        // Skipping the empty component makes "a/b/" compare equal to "a/b".
        if (component.empty()) continue;
        // The root separator gets one fixed key, so "C:/" and "C:\" agree.
        if (component == component.root_directory())
            keys.emplace_back(1, fs::path::preferred_separator);
        else
            keys.push_back(platform::file_name_key(component));
    }
    return keys;
}

}  // namespace

// Each component goes through platform::file_name_key, so letter case and similar questions are
// settled by the platform.
bool same_path(const fs::path& a, const fs::path& b) { return component_keys(a) == component_keys(b); }

std::error_code copy_file_over(const fs::path& from, const fs::path& to) {
    // The link itself is removed first, so the copy replaces it with a real file instead of
    // writing through it.
    if (platform::is_link(to)) {
        if (auto error = platform::remove_link(to)) return error;
    }
    return platform::copy_file_replacing(from, to);
}

std::string cannot(std::string_view verb, const fs::path& path, std::string_view reason) {
    // The sentence is the table's, which the window reads back into its own language; a verb the
    // tables do not have still gives the English sentence.
    const std::string key = fmt::format("failure.cannot_{}", verb);
    // A verb with no table text still gives a sentence, such as "Cannot copy <path>: <reason>".
    if (find_text(key, Language{}) == nullptr) return fmt::format("Cannot {} {}: {}", verb, path_text(path), reason);
    return english(Message(key, {{"path", path_text(path)}, {"error", reason}}));
}

std::string cannot(std::string_view verb, const fs::path& path, const std::error_code& reason) {
    return cannot(verb, path, reason.message());
}

std::string copy_error(const fs::path& path, const std::error_code& reason) { return cannot("copy", path, reason); }

std::string delete_error(const fs::path& path, const std::error_code& reason) {
    return cannot("delete", path, reason);
}

// "saves/settings.json" with ".tmp" gives "saves/settings.json.tmp"; a trailing separator is
// dropped first, so "game/" gives "game.tmp"; a bare root gets the suffix as a name inside it.
fs::path path_with_suffix(const fs::path& path, std::string_view suffix) {
    fs::path base = path;
    if (!base.has_filename() && base.has_relative_path()) base = base.parent_path();
    if (!base.has_filename()) return base / text_path(suffix);
    return base.parent_path() / text_path(path_text(base.filename()) + std::string(suffix));
}

std::uint64_t unix_now() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch).count();
    // A clock set before the epoch gives 0 instead of wrapping around.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// The target is only ever renamed over after the bytes are flushed and the file is closed; any
// failure before that leaves the target untouched and may leave the .tmp file behind.
Status write_file_atomic(const fs::path& target, std::string_view bytes) {
    fs::path parent = target.parent_path();
    if (!parent.empty()) {
        if (auto error = platform::create_folders(parent)) return fail(cannot("create", parent, error));
    }
    fs::path temporary = path_with_suffix(target, ".tmp");
    auto file = platform::OutputFile::create(temporary);
    if (!file) return fail(cannot("write", temporary, file.error()));
    if (auto failed = file->write_all(std::span<const char>(bytes.data(), bytes.size()))) return fail(cannot("write", temporary, failed));
    if (auto failed = file->flush_to_disk()) return fail(cannot("write", temporary, failed));
    if (auto failed = file->close()) return fail(cannot("write", temporary, failed));
    if (auto failed = platform::rename_replacing(temporary, target)) return fail(cannot("replace", target, failed));
    return {};
}

Status replace_path(const fs::path& target, const fs::path& staged) {
    // A bare root such as "C:/" has no place to rename from or into, so it is refused.
    if (!target.has_relative_path()) return fail("Target has no parent folder");
    fs::path parent = target.parent_path();
    if (!parent.empty()) {
        if (auto error = platform::create_folders(parent)) return fail(cannot("create", parent, error));
    }
    auto existing = platform::entry_kind(target);
    if (!existing) return fail(cannot("replace", target, existing.error()));
    // With no target yet, one rename of the staged path is enough.
    if (*existing == platform::EntryKind::missing) {
        if (auto failed = platform::rename_replacing(staged, target))
            return fail(fmt::format("Cannot move {} into place: {}", path_text(staged), failed.message()));
        return {};
    }
    // Two replacements within one second would pick the same old name; a rename onto a
    // leftover old folder fails, so take the next free name instead.
    const std::string stamp = fmt::format(".old-{}", unix_now());
    fs::path old = path_with_suffix(target, stamp);
    // Up to 99 numbered names are tried; if every one is taken, the last is used and the rename
    // below reports the failure.
    for (int attempt = 1; platform::entry_kind(old) != platform::EntryKind::missing && attempt < 100; ++attempt)
        old = path_with_suffix(target, fmt::format("{}-{}", stamp, attempt));
    if (auto failed = platform::rename_replacing(target, old)) {
        return fail(fmt::format("Cannot move {} aside (is the game or a file in it still open?): {}", path_text(target),
                                failed.message()));
    }
    if (auto failed = platform::rename_replacing(staged, target)) {
        (void)platform::rename_replacing(old, target);
        return fail(fmt::format("Cannot move {} into place: {}", path_text(staged), failed.message()));
    }
    (void)remove_path(old);
    return {};
}

Status replace_path_durably(const fs::path& target, const fs::path& staged) {
    // The staged tree is flushed before the swap, so the new target is not exposed with unwritten
    // data.
    if (auto flushed = platform::flush_tree_to_disk(staged); !flushed)
        return fail(cannot("write", flushed.error().path, flushed.error().reason));
    return replace_path(target, staged);
}

Status copy_tree(const fs::path& source, const fs::path& destination) {
    // Copies into an existing destination, overwriting files of the same name and leaving entries
    // the source lacks.
    if (auto error = platform::create_folders(destination)) return fail(cannot("create", destination, error));
    auto entries = platform::list_folder(source);
    if (!entries) return fail(cannot("list", source, entries.error()));
    for (const platform::FolderEntry& entry : *entries) {
        const fs::path from = source / entry.name;
        fs::path to = destination / entry.name;
        if (entry.kind == platform::EntryKind::folder) {
            // A link where the folder goes would carry the copy into whatever it points at; like
            // a link in a file's place, it is replaced by the real thing.
            if (platform::is_link(to)) {
                if (auto failed = platform::remove_link(to)) return fail(copy_error(from, failed));
            }
            // The first failure anywhere in the tree stops the whole copy; whatever was already
            // copied stays.
            if (auto copied = copy_tree(from, to); !copied) return copied;
        } else if (auto failed = copy_file_over(from, to)) {
            return fail(copy_error(from, failed));
        }
    }
    return {};
}

// A missing path counts as success, so removing twice is harmless.
std::error_code remove_path(const fs::path& path) {
    auto kind = platform::entry_kind(path);
    if (!kind) return kind.error();
    if (*kind == platform::EntryKind::missing) return {};
    // A link is removed as a link, so the tree it points at is never walked or deleted.
    if (*kind == platform::EntryKind::link) return platform::remove_link(path);
    if (*kind == platform::EntryKind::folder) {
        auto entries = platform::list_folder(path);
        if (!entries) return entries.error();
        for (const platform::FolderEntry& entry : *entries) {
            if (auto failed = remove_path(path / entry.name)) return failed;
        }
    }
    // A folder's entries are removed before the folder, since the folder must be empty to go.
    return platform::remove_entry(path);
}

}  // namespace palmshore
