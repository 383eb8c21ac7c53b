// POSIX side of platform/files.h.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace palmshore::platform {
namespace {

// errno is read at the time of the call, so it must come before any other call that could change
// it.
std::error_code last_error() { return {errno, std::generic_category()}; }

// Makes a rename or a new name in `folder` survive a power cut.
void sync_folder(const std::filesystem::path& folder) {
    // An empty folder, which parent_path gives for a bare file name, means the current one. Open
    // and sync failures are dropped.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::expected<OutputFile, std::error_code> OutputFile::create(const std::filesystem::path& path) {
    // 0666 is before the umask; with the usual umask 022 the file ends up 0644.
    return create_with_permissions(path, 0666);
}

std::expected<OutputFile, std::error_code> OutputFile::create_with_permissions(const std::filesystem::path& path,
                                                                               std::uint32_t permissions) {
    // The system applies the umask to a new file's mode itself, without the race of reading
    // it with umask(); only the nine permission bits are passed on.
    mode_t mode = static_cast<mode_t>(permissions & 0777);
    int fd;
    do {
        // O_TRUNC empties a file that already exists; open is retried only when a signal
        // interrupts it.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(last_error());
    return OutputFile(fd);
}

std::expected<OutputFile, std::error_code> OutputFile::resume(const std::filesystem::path& path, std::uint64_t length) {
    int fd;
    do {
        // Without O_TRUNC the old bytes stay. ftruncate then cuts or zero-extends the file to
        // exactly `length`, and the seek puts the next write there: a 100-byte file resumed at 60
        // keeps bytes 0 to 59 and writes from 60. On failure `file` closes the descriptor as it
        // goes.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(last_error());
    OutputFile file(fd);
    const off_t end = static_cast<off_t>(length);
    if (::ftruncate(fd, end) != 0 || ::lseek(fd, end, SEEK_SET) != end) return std::unexpected(last_error());
    return file;
}

// A handle_ of -1 marks a moved-from or closed object, which close skips.
OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        // The self check keeps an object from closing its own descriptor before taking it.
        close();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

OutputFile::~OutputFile() { close(); }

std::error_code OutputFile::write_all(std::span<const char> bytes) {
    while (!bytes.empty()) {
        // write may take fewer bytes than asked; the span moves past what was written until
        // nothing is left.
        ssize_t written = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

std::error_code OutputFile::flush_to_disk() {
    // This syncs the file's data only; a new name also needs its folder synced, as
    // rename_replacing does.
    if (::fsync(static_cast<int>(handle_)) != 0) return last_error();
    return {};
}

std::error_code OutputFile::close() {
    if (handle_ < 0) return {};
    int fd = static_cast<int>(handle_);
    // handle_ is cleared first, so a second close, or the destructor after one, does nothing.
    handle_ = -1;
    // POSIX leaves the descriptor closed even when close reports EINTR; never retry.
    if (::close(fd) != 0 && errno != EINTR) return last_error();
    return {};
}

std::error_code rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
    // Once the rename has happened it counts as done; a failed folder sync is not reported.
    sync_folder(to.parent_path());
    return {};
}

std::error_code copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    return error;
}

bool is_link(const std::filesystem::path& path) {
    struct stat info;
    // lstat looks at the entry itself, so a link to a folder counts as a link; a missing path
    // gives false.
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::error_code remove_link(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0) return last_error();
    return {};
}

std::error_code remove_entry(const std::filesystem::path& path) {
    if (::remove(path.c_str()) != 0) return last_error();
    return {};
}

std::error_code remove_file_now(const std::filesystem::path& path) { return remove_link(path); }

// Names compare as their exact bytes, so case matters.
std::filesystem::path::string_type file_name_key(const std::filesystem::path& name) { return name.native(); }

std::expected<EntryFacts, std::error_code> entry_facts(const std::filesystem::path& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return std::unexpected(last_error());
    // Size and modification time in whole seconds, of the entry itself rather than a link's
    // target.
    return EntryFacts{static_cast<std::uint64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec)};
}

}  // namespace palmshore::platform
