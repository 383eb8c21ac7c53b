// POSIX side of platform/lock_file.h: flock on a descriptor of our own. The lock belongs to the
// open file description, so a second open in the same process conflicts with the first, as the
// share mode 0 of Windows does.
#include "platform/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace palmshore::platform {

std::expected<ExclusiveFile, std::error_code> ExclusiveFile::open(const std::filesystem::path& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        std::error_code error(errno, std::generic_category());
        ::close(fd);
        return std::unexpected(error);
    }
    return ExclusiveFile(fd);
}

bool ExclusiveFile::is_held(const std::error_code& open_error) {
    // flock(LOCK_NB) says EWOULDBLOCK for a held lock; open() never does.
    return open_error == std::error_code(EWOULDBLOCK, std::generic_category());
}

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

ExclusiveFile::~ExclusiveFile() { close(); }

void ExclusiveFile::close() {
    if (handle_ < 0) return;
    ::close(static_cast<int>(handle_));  // releases the lock with the descriptor
    handle_ = -1;
}

}  // namespace palmshore::platform
