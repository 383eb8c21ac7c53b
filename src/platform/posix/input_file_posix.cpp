// POSIX side of platform/input_file.h.
#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace palmshore::platform {
namespace {

// errno is read at the time of the call, so it must come first after the failing call.
std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

std::expected<InputFile, std::error_code> InputFile::open(const std::filesystem::path& path) {
    int fd;
    do {
        // open is retried only when a signal interrupts it.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(last_error());
    struct stat info;
    // A folder can be opened for reading here, so it is turned away with is_a_directory; the
    // descriptor is closed on either failure.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        std::error_code error = S_ISDIR(info.st_mode) ? std::make_error_code(std::errc::is_a_directory) : last_error();
        ::close(fd);
        return std::unexpected(error);
    }
    return InputFile(fd);
}

InputFile::InputFile(InputFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

InputFile::~InputFile() { close(); }

void InputFile::close() {
    // Errors from close are not reported; handle_ is cleared either way, so a second close does
    // nothing.
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

std::expected<std::uint64_t, std::error_code> InputFile::size() const {
    struct stat info;
    // The size is asked again on each call, so it follows a file that grows while open.
    if (::fstat(static_cast<int>(handle_), &info) != 0) return std::unexpected(last_error());
    return static_cast<std::uint64_t>(info.st_size);
}

std::expected<std::size_t, std::error_code> InputFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
    std::size_t done = 0;
    while (done < out.size()) {
        // pread takes its own offset and leaves the file position alone, which lets read_at be
        // const. A short read loops on; 0 means end of file, so fewer bytes than out.size() may
        // come back: a 10-byte file read at offset 8 into 4 bytes gives 2.
        ssize_t got = ::pread(static_cast<int>(handle_), out.data() + done, out.size() - done,
                              static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace palmshore::platform
