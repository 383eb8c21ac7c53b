// POSIX side of platform/folders.h: the standard library has no length limit to work around here.
#include "platform/folders.h"

#include <dirent.h>

#include <cerrno>
#include <string_view>

namespace palmshore::platform {
namespace fs = std::filesystem;
namespace {

// Sockets, devices, pipes and any other type not listed here all become other.
EntryKind kind_of(const fs::file_status& status) {
    switch (status.type()) {
    case fs::file_type::not_found: return EntryKind::missing;
    case fs::file_type::regular: return EntryKind::file;
    case fs::file_type::directory: return EntryKind::folder;
    case fs::file_type::symlink: return EntryKind::link;
    default: return EntryKind::other;
    }
}

std::expected<EntryKind, std::error_code> kind(const fs::file_status& status, std::error_code error) {
    // A parent that is a file gives ENOTDIR: nothing is there all the same.
    if (status.type() == fs::file_type::not_found || error == std::errc::not_a_directory) return EntryKind::missing;
    if (error) return std::unexpected(error);
    return kind_of(status);
}

}  // namespace

// symlink_status does not follow a final link, so a link reports as link; target_kind follows it,
// and a dangling link there reads as missing.
std::expected<EntryKind, std::error_code> entry_kind(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    return kind(status, error);
}

std::expected<EntryKind, std::error_code> target_kind(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    return kind(status, error);
}

std::expected<std::vector<FolderEntry>, std::error_code> list_folder(const fs::path& folder) {
    // An empty folder path means the current folder.
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr) return std::unexpected(std::error_code(errno, std::generic_category()));
    std::vector<FolderEntry> found;
    for (;;) {
        // readdir returns null both at the end and on an error; errno is zeroed before each call
        // so the two can be told apart after the loop.
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) break;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // The listing itself tells the kind on the usual file systems, which saves a call per entry
        // in a tree of thousands of files; the others are asked.
        EntryKind kind;
        switch (entry->d_type) {
        case DT_REG: kind = EntryKind::file; break;
        case DT_DIR: kind = EntryKind::folder; break;
        case DT_LNK: kind = EntryKind::link; break;
        case DT_UNKNOWN: {
            auto asked = entry_kind(folder / name);
            // An entry whose kind cannot be asked, for example one removed since the listing
            // began, is listed as other rather than failing the whole listing.
            kind = asked ? *asked : EntryKind::other;
            break;
        }
        default: kind = EntryKind::other;
        }
        // Names are relative to `folder` and come in the order readdir gives, which is not sorted.
        found.push_back({fs::path(name), kind});
    }
    // errno is saved before closedir, which could change it.
    const int error = errno;
    ::closedir(listing);
    if (error != 0) return std::unexpected(std::error_code(error, std::generic_category()));
    return found;
}

std::error_code create_folders(const fs::path& path) {
    std::error_code error;
    fs::create_directories(path, error);
    // This check makes an existing non-folder at `path` an error; a link to a folder passes, since
    // target_kind follows links.
    if (!error && target_kind(path) != EntryKind::folder) error = std::make_error_code(std::errc::not_a_directory);
    return error;
}

std::expected<fs::path, std::error_code> resolved_path(const fs::path& path) {
    std::error_code error;
    // canonical follows every link and removes "." and "..", and fails if any part of the path is
    // missing.
    fs::path resolved = fs::canonical(path, error);
    if (error) return std::unexpected(error);
    return resolved;
}

std::expected<bool, std::error_code> same_entry(const fs::path& a, const fs::path& b) {
    std::error_code error;
    // Two names for one file, such as hard links, compare as the same entry.
    const bool same = fs::equivalent(a, b, error);
    if (error) return std::unexpected(error);
    return same;
}

}  // namespace palmshore::platform
