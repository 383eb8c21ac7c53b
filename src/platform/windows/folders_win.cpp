// Windows side of platform/folders.h: every path goes to the system in its long form.
#include "platform/folders.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/reparse_tag.h"
#include "platform/windows/file_retry.h"
#include "platform/windows/long_path.h"
#include "platform/windows/reparse_point.h"
#include "platform/windows/win_text.h"

namespace palmshore::platform {
namespace fs = std::filesystem;

namespace windows {

static_assert(reparse_tag_symlink == IO_REPARSE_TAG_SYMLINK && reparse_tag_mount_point == IO_REPARSE_TAG_MOUNT_POINT);

std::optional<DWORD> reparse_tag(const std::wstring& path) {
    // Opening with FILE_FLAG_OPEN_REPARSE_POINT reads the tag without recalling a cloud file.
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        FILE_ATTRIBUTE_TAG_INFO info{};
        BOOL read = GetFileInformationByHandleEx(file, FileAttributeTagInfo, &info, sizeof info);
        CloseHandle(file);
        if (read) return (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info.ReparseTag : 0;
    }
    // An entry that cannot be opened still shows its tag in its folder's listing.
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return std::nullopt;
    FindClose(search);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? found.dwReserved0 : 0;
}

}  // namespace windows

namespace {

// The errors with which the system says that nothing is there (the ones msvcrt reports as ENOENT).
bool means_missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_DRIVE ||
           error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME || error == ERROR_BAD_PATHNAME;
}

std::error_code error_code(DWORD error) { return {static_cast<int>(error), std::system_category()}; }

// `tag` is asked only for a reparse point: a link is never taken for what it points at, and a
// reparse point whose kind cannot be told is taken for a link, so that nothing enters it.
template <typename Tag>
EntryKind kind_of(DWORD attributes, Tag tag) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        const std::optional<DWORD> found = tag();
        if (!found || reparse_tag_is_link(*found)) return EntryKind::link;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::other;
    return EntryKind::file;
}

struct Handle {
    HANDLE value;
    DWORD error;  // why it could not be opened
    ~Handle() {
        if (value != INVALID_HANDLE_VALUE) CloseHandle(value);
    }
};

// Opens what the path leads to, links followed, for looking at it only.
Handle open_target(const std::wstring& path) {
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return {handle, handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS};
}

// A path from GetFinalPathNameByHandleW without the "\\?\" it always carries, as a user writes it.
fs::path without_long_prefix(std::wstring path) {
    if (path.starts_with(LR"(\\?\UNC\)")) return fs::path(L"\\\\" + path.substr(8));
    if (path.starts_with(LR"(\\?\)")) return fs::path(path.substr(4));
    return fs::path(std::move(path));
}

}  // namespace

std::expected<EntryKind, std::error_code> entry_kind(const fs::path& path) {
    const std::wstring long_form = windows::long_path(path);
    const DWORD attributes = GetFileAttributesW(long_form.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (means_missing(error)) return EntryKind::missing;
        return std::unexpected(error_code(error));
    }
    return kind_of(attributes, [&] { return windows::reparse_tag(long_form); });
}

std::expected<EntryKind, std::error_code> target_kind(const fs::path& path) {
    auto kind = entry_kind(path);
    if (!kind || *kind != EntryKind::link) return kind;
    Handle target = open_target(windows::long_path(path));
    if (target.value == INVALID_HANDLE_VALUE) {
        if (means_missing(target.error)) return EntryKind::missing;
        return std::unexpected(error_code(target.error));
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(target.value, &info)) return std::unexpected(windows::last_error());
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::folder : EntryKind::file;
}

std::expected<std::vector<FolderEntry>, std::error_code> list_folder(const fs::path& folder) {
    std::wstring pattern = windows::long_path(folder.empty() ? fs::path(L".") : folder);
    if (!pattern.ends_with(L'\\')) pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    // The large fetch asks for many entries per call: a staged disc holds thousands of files.
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    std::vector<FolderEntry> entries;
    if (search == INVALID_HANDLE_VALUE) {
        // Only the root of an empty drive has not even "." in it.
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return entries;
        return std::unexpected(windows::last_error());
    }
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const DWORD tag = found.dwReserved0;
        entries.push_back({fs::path(std::wstring(name)),
                           kind_of(found.dwFileAttributes, [tag] { return std::optional<DWORD>(tag); })});
    } while (FindNextFileW(search, &found));
    const DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) return std::unexpected(error_code(error));
    return entries;
}

std::error_code create_folders(const fs::path& path) {
    if (path.empty()) return {};
    auto kind = target_kind(path);
    if (!kind) return kind.error();
    if (*kind == EntryKind::folder) return {};
    if (*kind != EntryKind::missing) return error_code(ERROR_ALREADY_EXISTS);
    // A root or a network share is never created: it is there or the path is wrong.
    const fs::path parent = path.parent_path();
    if (!parent.empty() && parent != path && parent.has_relative_path()) {
        if (auto failed = create_folders(parent)) return failed;
    }
    const std::wstring long_form = windows::long_path(path);
    // A folder of this name whose deletion waits for another program to let go of a file in it
    // refuses with ERROR_ACCESS_DENIED until then.
    const std::error_code failed = windows::retry_while_busy([&] { return CreateDirectoryW(long_form.c_str(), nullptr); });
    // Another program may have made it in the meantime.
    if (failed.value() == ERROR_ALREADY_EXISTS && target_kind(path) == EntryKind::folder) return {};
    return failed;
}

std::expected<fs::path, std::error_code> resolved_path(const fs::path& path) {
    Handle target = open_target(windows::long_path(path));
    if (target.value == INVALID_HANDLE_VALUE) return std::unexpected(error_code(target.error));
    std::wstring final_path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(target.value, final_path.data(),
                                                       static_cast<DWORD>(final_path.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length > 0 && length < final_path.size()) {
            final_path.resize(length);
            return without_long_prefix(std::move(final_path));
        }
        // Windows gives the size it needs; Wine only says that more is needed.
        const DWORD error = length == 0 ? GetLastError() : ERROR_SUCCESS;
        if (length == 0 && error != ERROR_MORE_DATA && error != ERROR_INSUFFICIENT_BUFFER)
            return std::unexpected(error_code(error));
        const std::size_t needed = std::max<std::size_t>(length, final_path.size() * 2);
        if (needed > 0x10000) return std::unexpected(error_code(ERROR_FILENAME_EXCED_RANGE));
        final_path.resize(needed);
    }
}

std::expected<bool, std::error_code> same_entry(const fs::path& a, const fs::path& b) {
    Handle first = open_target(windows::long_path(a));
    Handle second = open_target(windows::long_path(b));
    for (const Handle* opened : {&first, &second}) {
        if (opened->value == INVALID_HANDLE_VALUE)
            return means_missing(opened->error) ? std::expected<bool, std::error_code>(false)
                                                : std::unexpected(error_code(opened->error));
    }
    // ReFS numbers its files with 128 bits, of which the older call shows only 64.
    FILE_ID_INFO first_id, second_id;
    if (GetFileInformationByHandleEx(first.value, FileIdInfo, &first_id, sizeof first_id) &&
        GetFileInformationByHandleEx(second.value, FileIdInfo, &second_id, sizeof second_id)) {
        return first_id.VolumeSerialNumber == second_id.VolumeSerialNumber &&
               std::memcmp(&first_id.FileId, &second_id.FileId, sizeof first_id.FileId) == 0;
    }
    BY_HANDLE_FILE_INFORMATION first_info, second_info;
    if (!GetFileInformationByHandle(first.value, &first_info) || !GetFileInformationByHandle(second.value, &second_info))
        return std::unexpected(windows::last_error());
    return first_info.dwVolumeSerialNumber == second_info.dwVolumeSerialNumber &&
           first_info.nFileIndexHigh == second_info.nFileIndexHigh && first_info.nFileIndexLow == second_info.nFileIndexLow;
}

}  // namespace palmshore::platform
