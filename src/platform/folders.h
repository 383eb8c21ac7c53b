// Looking at, listing and creating entries of the file system.
//
// The standard library's filesystem calls cannot be used for this on Windows: Debian's MinGW
// runtime stats a path through msvcrt, which stops at 260 characters unless the user changed a
// registry value, and which refuses the "\\?\" form that lifts the limit (it reads the "?" as a
// wildcard). A long --home, a redirected profile or deep disc and archive entries would fail
// with "The system cannot find the path specified". So every look at the disk outside the
// platform layer goes through here, where the Windows side hands the system the long form.
// Everything returns the system's own error; the caller builds the "Cannot ... {path}" message.
#pragma once

#include <expected>
#include <filesystem>
#include <system_error>
#include <vector>

namespace palmshore::platform {

// A link is a symbolic link, a directory link or a junction. Other Windows reparse points (a
// OneDrive file not yet downloaded, a deduplicated file) are the file or folder they appear as.
enum class EntryKind { missing, file, folder, link, other };

// What is at `path`; a link is reported as a link, never followed. A path that does not exist
// (or whose parent is no folder) is `missing`, not an error.
std::expected<EntryKind, std::error_code> entry_kind(const std::filesystem::path& path);

// What `path` leads to: links are followed, and a link to nothing is `missing`.
std::expected<EntryKind, std::error_code> target_kind(const std::filesystem::path& path);

struct FolderEntry {
    std::filesystem::path name;  // the entry's own name, without its folder
    EntryKind kind;              // as entry_kind gives it: links are not followed
};

// Every entry of `folder` but "." and "..", in the order the system gives them.
std::expected<std::vector<FolderEntry>, std::error_code> list_folder(const std::filesystem::path& folder);

// Creates `path` and every missing folder above it. A folder already there (or a link to one) is
// success; anything else in the way is an error.
std::error_code create_folders(const std::filesystem::path& path);

// `path` made absolute with every link on the way resolved; the entry must exist.
std::expected<std::filesystem::path, std::error_code> resolved_path(const std::filesystem::path& path);

// True when both paths lead to one and the same file or folder (links followed); a path that
// leads nowhere is the same as nothing.
std::expected<bool, std::error_code> same_entry(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace palmshore::platform
