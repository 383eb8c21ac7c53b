// POSIX side of flush_tree_to_disk (platform/files.h): one syncfs of the folder's file system.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace palmshore::platform {

std::expected<void, FlushFailure> flush_tree_to_disk(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(FlushFailure{folder, {errno, std::generic_category()}});
    // Since Linux 5.8 syncfs also reports a write-back error of any file of the file system
    // since the folder was opened, as fsync does for its one file.
    const int result = ::syncfs(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0) return std::unexpected(FlushFailure{folder, {error, std::generic_category()}});
    return {};
}

}  // namespace palmshore::platform
