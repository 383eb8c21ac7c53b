// Windows side of platform/input_file.h.
#include "platform/input_file.h"

#include <windows.h>

#include <algorithm>

#include "platform/windows/long_path.h"
#include "platform/windows/win_text.h"

namespace palmshore::platform {
namespace {

// Turns the integer kept in handle_ back into the Win32 HANDLE it was made from in open.
HANDLE as_handle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }
// The value INVALID_HANDLE_VALUE takes when stored as an integer; a closed or moved-from object
// holds it, so close skips CloseHandle and never closes a handle twice.
constexpr std::intptr_t closed = -1;

}  // namespace

// Opens read-only and only an existing file; sharing read, write and delete lets other programs
// keep writing, renaming or deleting the file while it is open. long_path lets paths longer than
// MAX_PATH open.
std::expected<InputFile, std::error_code> InputFile::open(const std::filesystem::path& path) {
    HANDLE file = CreateFileW(windows::long_path(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::unexpected(windows::last_error());
    return InputFile(reinterpret_cast<std::intptr_t>(file));
}

// The source is left closed so that its destructor does not close the handle this object now owns.
InputFile::InputFile(InputFile&& other) noexcept : handle_(other.handle_) { other.handle_ = closed; }

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    // Without this check a self-move would close the handle and then keep the closed value.
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = closed;
    }
    return *this;
}

InputFile::~InputFile() { close(); }

void InputFile::close() {
    if (handle_ != closed) CloseHandle(as_handle(handle_));
    handle_ = closed;
}

// Asks the handle each time rather than caching, so the result follows a file that another writer
// is growing.
std::expected<std::uint64_t, std::error_code> InputFile::size() const {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(as_handle(handle_), &size)) return std::unexpected(windows::last_error());
    return static_cast<std::uint64_t>(size.QuadPart);
}

// Repeats reads until out is full, the end of the file is reached or a read returns nothing; the
// count is below out.size() only at the end. An empty span returns 0 without a read. Example:
// position 0x100000010 splits into Offset 0x10 and OffsetHigh 1.
std::expected<std::size_t, std::error_code> InputFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
    std::size_t done = 0;
    while (done < out.size()) {
        // Each read carries its own position in the OVERLAPPED record, so threads do not race
        // on a shared file pointer.
        std::uint64_t position = offset + done;
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        // ReadFile takes a DWORD length, so each read is capped at 1 GiB; a 3 GiB request takes
        // three reads.
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(as_handle(handle_), out.data() + done, chunk, &got, &at)) {
            // A synchronous read with an OVERLAPPED position at or past the end fails with
            // ERROR_HANDLE_EOF; that ends the loop with the bytes read so far, not an error.
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return std::unexpected(windows::last_error());
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

}  // namespace palmshore::platform
