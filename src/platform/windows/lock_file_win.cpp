// Windows side of platform/lock_file.h: a share mode of 0 makes every other open of the file fail
// while this handle is open, in this process or any other.
#include "platform/lock_file.h"

#include <windows.h>

#include "platform/windows/long_path.h"
#include "platform/windows/win_text.h"

namespace palmshore::platform {
namespace {
// INVALID_HANDLE_VALUE as stored in the handle field.
constexpr std::intptr_t closed = -1;
}  // namespace

std::expected<ExclusiveFile, std::error_code> ExclusiveFile::open(const std::filesystem::path& path) {
    HANDLE file = CreateFileW(windows::long_path(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::unexpected(windows::last_error());
    return ExclusiveFile(reinterpret_cast<std::intptr_t>(file));
}

bool ExclusiveFile::is_held(const std::error_code& open_error) {
    if (open_error.category() != std::system_category()) return false;
    return open_error.value() == ERROR_SHARING_VIOLATION || open_error.value() == ERROR_LOCK_VIOLATION;
}

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept : handle_(other.handle_) { other.handle_ = closed; }

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = closed;
    }
    return *this;
}

ExclusiveFile::~ExclusiveFile() { close(); }

void ExclusiveFile::close() {
    if (handle_ == closed) return;
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = closed;
}

}  // namespace palmshore::platform
