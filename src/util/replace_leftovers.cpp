/*
 * Finds the aside copies that replace_path leaves beside a target, puts the newest back when the
 * target is gone, and deletes the leftovers. aside_copies lists the parent folder once. It keeps
 * each name whose key is the target's key plus ".old-<seconds>", with an optional "-<number>", and
 * sorts them newest first. restore_aside_copy and remove_replace_leftovers both work from that
 * list.
 */
#include "util/replace_leftovers.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "platform/files.h"
#include "platform/folders.h"
#include "util/file_ops.h"
#include "util/path_text.h"

namespace palmshore {
namespace fs = std::filesystem;

namespace {

// A whole unsigned decimal number and nothing else.
std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    if (text.empty()) return std::nullopt;
    // For an unsigned value, from_chars rejects a sign and any overflow past 2^64-1, and the end
    // check rejects trailing text, so "12x" gives nothing.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// (seconds, number) of an aside copy's name, "<target>.old-<seconds>" or "...-<seconds>-<number>".
std::optional<std::pair<std::uint64_t, std::uint64_t>> aside_key(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) return std::nullopt;
    name.remove_prefix(prefix.size());
    const auto dash = name.find('-');
    // With no dash, substr(0, npos) takes the whole rest: "game.old-17" gives (17, 0) and
    // "game.old-17-2" gives (17, 2).
    auto seconds = number(name.substr(0, dash));
    if (!seconds) return std::nullopt;
    if (dash == std::string_view::npos) return std::pair{*seconds, std::uint64_t{0}};
    auto attempt = number(name.substr(dash + 1));
    if (!attempt) return std::nullopt;
    return std::pair{*seconds, *attempt};
}

}  // namespace

std::vector<fs::path> aside_copies(const fs::path& target) {
    // Names are compared as the file system compares them: on Windows "Game.old-1" is game's.
    auto key_text = [](const fs::path& name) { return path_text(fs::path(platform::file_name_key(name))); };
    const fs::path folder = target.parent_path();
    const std::string prefix = key_text(path_with_suffix(target.filename(), ".old-"));
    std::vector<std::pair<std::pair<std::uint64_t, std::uint64_t>, fs::path>> found;
    auto entries = platform::list_folder(folder);
    // An unreadable folder gives no copies, so callers find nothing to restore or remove.
    if (!entries) return {};
    for (const platform::FolderEntry& entry : *entries) {
        if (auto key = aside_key(key_text(entry.name), prefix)) found.emplace_back(*key, folder / entry.name);
    }
    // Pairs compare seconds first, then number, so (17, 2) comes before (17, 0), and the newest is
    // at the front.
    std::ranges::sort(found, [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<fs::path> copies;
    for (auto& [key, path] : found) copies.push_back(std::move(path));
    return copies;
}

Result<std::optional<fs::path>> restore_aside_copy(const fs::path& target) {
    // Any entry at the target, of any kind, means nothing is restored.
    if (platform::entry_kind(target) != platform::EntryKind::missing) return std::nullopt;
    const auto copies = aside_copies(target);
    if (copies.empty()) return std::nullopt;
    if (auto failed = platform::rename_replacing(copies.front(), target))
        return fail(fmt::format("Cannot move {} back to {}: {}", path_text(copies.front()), path_text(target),
                                failed.message()));
    return copies.front();
}

std::vector<fs::path> remove_replace_leftovers(const fs::path& target) {
    std::vector<fs::path> candidates = aside_copies(target);
    candidates.push_back(path_with_suffix(target, ".staging"));
    std::vector<fs::path> removed;
    for (fs::path& candidate : candidates) {
        if (platform::entry_kind(candidate) == platform::EntryKind::missing) continue;
        // An empty error code means success, which includes a path that is already gone.
        if (!remove_path(candidate)) removed.push_back(std::move(candidate));
    }
    return removed;
}

}  // namespace palmshore
