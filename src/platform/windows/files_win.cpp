// Windows side of platform/files.h.
#include "platform/files.h"

#include <windows.h>

#include "platform/windows/win_text.h"

namespace palmshore::platform {
namespace {

HANDLE as_handle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }
// INVALID_HANDLE_VALUE as stored in the handle field.
constexpr std::intptr_t closed = -1;

}  // namespace

std::expected<OutputFile, std::error_code> OutputFile::create(const std::filesystem::path& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::unexpected(windows::last_error());
    return OutputFile(reinterpret_cast<std::intptr_t>(file));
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
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return windows::last_error();
    return {};
}

bool is_link(const std::filesystem::path& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::error_code remove_link(const std::filesystem::path& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return windows::last_error();
    // A directory link or junction is removed as a folder entry; its target is never entered.
    BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
    if (!removed) return windows::last_error();
    return {};
}

std::expected<EntryFacts, std::error_code> entry_facts(const std::filesystem::path& path) {
    // Describes a reparse point itself rather than its target.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::unexpected(windows::last_error());
    const std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // FILETIME counts 100 ns steps from 1601; 11644473600 s lie between 1601 and 1970.
    const std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime);
    std::int64_t seconds = ticks / 10'000'000 - 11'644'473'600LL;
    return EntryFacts{size, seconds};
}

}  // namespace palmshore::platform
