// Windows side of platform/files.h.
#include "platform/files.h"

#include <windows.h>

#include <optional>

#include "platform/folders.h"
#include "platform/reparse_tag.h"
#include "platform/windows/file_retry.h"
#include "platform/windows/long_path.h"
#include "platform/windows/read_only.h"
#include "platform/windows/reparse_point.h"
#include "platform/windows/win_text.h"

namespace palmshore::platform {
namespace {

HANDLE as_handle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }
// INVALID_HANDLE_VALUE as stored in the handle field.
constexpr std::intptr_t closed = -1;

// Access to a read-only file is denied for good; waiting for a scanner to let go cannot help.
bool is_read_only_file(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
           !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A file whose deletion another program still holds up, or a folder, refuses a new file of its
// name with ERROR_ACCESS_DENIED too; only the folder and a read-only file refuse it for good.
bool refuses_new_file_for_good(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
}

// FileDispositionInfoEx, which MinGW-w64's headers hide behind a version test that no
// _WIN32_WINNT value passes.
constexpr auto disposition_info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

// The errors with which a file system says it has no POSIX-semantics deletion: FAT32 and exFAT,
// and Windows 10 before 1809, which also lacks the flag that ignores the read-only attribute.
bool lacks_posix_deletion(DWORD error) {
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
           error == ERROR_CALL_NOT_IMPLEMENTED;
}

// Deletes one file, empty folder or link (never its target); BOOL and the last error, for the
// retries. POSIX semantics take the name away at once even while a scanner holds the file open
// with FILE_SHARE_DELETE, so the folder around it can go at once too; the ordinary deletion
// keeps the name until the scanner lets go. Both delete a read-only entry, which libarchive
// makes of an archive entry without a write bit and CopyFileW carries along.
BOOL delete_one(const std::wstring& path, bool folder) {
    HANDLE entry = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (entry == INVALID_HANDLE_VALUE) return FALSE;
    FILE_DISPOSITION_INFO_EX disposition{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS |
                                         FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE};
    const BOOL deleted = SetFileInformationByHandle(entry, disposition_info_ex, &disposition, sizeof disposition);
    const DWORD error = GetLastError();
    CloseHandle(entry);
    if (deleted) return TRUE;
    if (!lacks_posix_deletion(error)) {
        SetLastError(error);
        return FALSE;
    }
    windows::clear_read_only(path);
    return folder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
}

// After ERROR_DIR_NOT_EMPTY, what the folder still lists: names whose deletion waits for another
// program (deleting them again changes nothing) or entries that came since. Each is tried once.
void delete_what_is_left(const std::filesystem::path& folder) {
    auto entries = list_folder(folder);
    if (!entries) return;
    for (const FolderEntry& entry : *entries)
        (void)delete_one(windows::long_path(folder / entry.name), entry.kind == EntryKind::folder);
}

}  // namespace

namespace windows {

void clear_read_only(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A link's attributes are its own, but SetFileAttributesW would reach through it.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return;
    constexpr DWORD settable = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                               FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;
    const DWORD kept = attributes & settable;
    SetFileAttributesW(path.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL);
}

}  // namespace windows

std::expected<OutputFile, std::error_code> OutputFile::create(const std::filesystem::path& path) {
    const std::wstring long_form = windows::long_path(path);
    HANDLE file = INVALID_HANDLE_VALUE;
    // A file of this name that was deleted while a scanner held it stays until the scanner lets go.
    if (auto failed = windows::retry_while_busy(
            [&] {
                file = CreateFileW(long_form.c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
                return file != INVALID_HANDLE_VALUE;
            },
            [&](DWORD) { return refuses_new_file_for_good(long_form); }))
        return std::unexpected(failed);
    return OutputFile(reinterpret_cast<std::intptr_t>(file));
}

// Windows files carry no permission bits to restore; the read-only attribute is not set either,
// since it would only make the unpacked folder harder to replace.
std::expected<OutputFile, std::error_code> OutputFile::create_with_permissions(const std::filesystem::path& path,
                                                                               std::uint32_t) {
    return create(path);
}

std::expected<OutputFile, std::error_code> OutputFile::resume(const std::filesystem::path& path, std::uint64_t length) {
    HANDLE handle = CreateFileW(windows::long_path(path).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::unexpected(windows::last_error());
    OutputFile file(reinterpret_cast<std::intptr_t>(handle));
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(length);
    if (!SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) || !SetEndOfFile(handle))
        return std::unexpected(windows::last_error());
    return file;
}

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(other.handle_) { other.handle_ = closed; }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = closed;
    }
    return *this;
}

OutputFile::~OutputFile() { close(); }

std::error_code OutputFile::write_all(std::span<const char> bytes) {
    while (!bytes.empty()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(as_handle(handle_), bytes.data(), chunk, &written, nullptr)) return windows::last_error();
        bytes = bytes.subspan(written);
    }
    return {};
}

std::error_code OutputFile::flush_to_disk() {
    if (!FlushFileBuffers(as_handle(handle_))) return windows::last_error();
    return {};
}

std::error_code OutputFile::close() {
    if (handle_ == closed) return {};
    HANDLE file = as_handle(handle_);
    handle_ = closed;
    if (!CloseHandle(file)) return windows::last_error();
    return {};
}

std::error_code rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    const std::wstring source = windows::long_path(from), target = windows::long_path(to);
    return windows::retry_while_busy(
        [&] { return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH); },
        [&](DWORD) { return is_read_only_file(target); });
}

std::error_code copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    const std::wstring source = windows::long_path(from), target = windows::long_path(to);
    // CopyFileW refuses a read-only target, which an earlier copy of a read-only source made.
    windows::clear_read_only(target);
    return windows::retry_while_busy([&] { return CopyFileW(source.c_str(), target.c_str(), FALSE); },
                                     [&](DWORD) { return refuses_new_file_for_good(target); });
}


bool is_link(const std::filesystem::path& entry) {
    const std::wstring path = windows::long_path(entry);
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
    auto tag = windows::reparse_tag(path);
    // A reparse point whose kind cannot be told is taken for a link: a link that is taken for a
    // folder would be entered when deleting, which must never happen.
    return !tag || reparse_tag_is_link(*tag);
}

std::error_code remove_entry(const std::filesystem::path& entry) {
    const std::wstring path = windows::long_path(entry);
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return windows::last_error();
    // A directory link or junction is removed as a folder entry; its target is never entered.
    const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    const bool real_folder = folder && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    bool not_empty = false;
    return windows::retry_while(
        [&] {
            if (not_empty) delete_what_is_left(entry);
            if (delete_one(path, folder)) return TRUE;
            const DWORD error = GetLastError();
            not_empty = real_folder && error == ERROR_DIR_NOT_EMPTY;
            SetLastError(error);
            return FALSE;
        },
        windows::is_transient_removal_error);
}

std::error_code remove_link(const std::filesystem::path& path) { return remove_entry(path); }

std::error_code remove_file_now(const std::filesystem::path& path) {
    if (!DeleteFileW(windows::long_path(path).c_str())) return windows::last_error();
    return {};
}

std::filesystem::path::string_type file_name_key(const std::filesystem::path& name) {
    const std::wstring& text = name.native();
    if (text.empty() || text.size() > 0x7FFFFFFF) return text;
    // NTFS upper-cases each name with the system's simple case mapping before comparing; the
    // invariant locale's upper case is that mapping, free of any user language's rules.
    const int length = static_cast<int>(text.size());
    int size = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), length, nullptr, 0, nullptr,
                             nullptr, 0);
    if (size <= 0) return text;
    std::wstring key(static_cast<std::size_t>(size), L'\0');
    size = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), length, key.data(), size, nullptr,
                         nullptr, 0);
    if (size <= 0) return text;
    key.resize(static_cast<std::size_t>(size));
    return key;
}

std::expected<EntryFacts, std::error_code> entry_facts(const std::filesystem::path& path) {
    // Describes a reparse point itself rather than its target.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(windows::long_path(path).c_str(), GetFileExInfoStandard, &data))
        return std::unexpected(windows::last_error());
    const std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // FILETIME counts 100 ns steps from 1601; 11644473600 s lie between 1601 and 1970.
    const std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime);
    std::int64_t seconds = ticks / 10'000'000 - 11'644'473'600LL;
    return EntryFacts{size, seconds};
}

}  // namespace palmshore::platform
