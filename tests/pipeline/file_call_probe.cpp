// A library the install tests preload into the launcher (LD_PRELOAD) to watch, and to stop it at,
// the file calls that decide what a power cut or a kill can leave behind. The launcher is the
// shipped program, unchanged: the probe stands between it and the C library.
//
//   PALMSHORE_PROBE_LOG=<file>       appends one line per call, in the order they happen:
//                                      "write <path>"         a file opened for writing
//                                      "fsync <path>", "fdatasync <path>", "syncfs <path>"
//                                      "rename <from>\t<to>"  a rename that succeeded
//                                      "link <from>\t<to>"    a hard link that was made
//   PALMSHORE_PROBE_KILL_AFTER=<text> ends the process with SIGKILL right after a rename whose
//                                      new name contains <text>: a kill between the two renames
//                                      of a folder replacement, every time.
//   PALMSHORE_PROBE_FAIL_FLUSH=<text> makes every fsync, fdatasync and syncfs of a file or folder
//                                      whose path contains <text> fail with EIO, as a disk that
//                                      cannot take the written data reports it.
//   PALMSHORE_PROBE_KILL_AFTER_NAME=<name>  the same right after a rename or a link whose new
//                                      name's last component is exactly <name>.
//
// Only the launcher is watched: the probe takes itself out of the environment that the launcher's
// children inherit.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);
using FdFunction = int (*)(int);
using RenameFunction = int (*)(const char*, const char*);

// Plain arrays: filled by the constructor below, which may run before any C++ object of this
// library is initialised.
char log_path[4096];
char kill_after[256];
char fail_flush[256];
char kill_after_name[256];

void copy_setting(const char* name, char* to, std::size_t size) {
    if (const char* value = std::getenv(name)) std::snprintf(to, size, "%s", value);
}

__attribute__((constructor)) void start_probe() {
    copy_setting("PALMSHORE_PROBE_LOG", log_path, sizeof log_path);
    copy_setting("PALMSHORE_PROBE_KILL_AFTER", kill_after, sizeof kill_after);
    copy_setting("PALMSHORE_PROBE_FAIL_FLUSH", fail_flush, sizeof fail_flush);
    copy_setting("PALMSHORE_PROBE_KILL_AFTER_NAME", kill_after_name, sizeof kill_after_name);
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("PALMSHORE_PROBE_LOG");
    ::unsetenv("PALMSHORE_PROBE_KILL_AFTER");
    ::unsetenv("PALMSHORE_PROBE_FAIL_FLUSH");
    ::unsetenv("PALMSHORE_PROBE_KILL_AFTER_NAME");
}

void note(const std::string& line) {
    if (log_path[0] == '\0') return;
    static const auto real_open = next<OpenFunction>("open");
    const int fd = real_open(log_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string text = line + "\n";
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
}

std::string path_of(int fd) {
    char buffer[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    return length < 0 ? "?" : std::string(buffer, static_cast<std::size_t>(length));
}

void note_open(int fd, int flags) {
    if (fd >= 0 && (flags & O_ACCMODE) != O_RDONLY) note("write " + path_of(fd));
}

int flush_call(FdFunction real, const char* name, int fd) {
    if (fail_flush[0] != '\0' && path_of(fd).find(fail_flush) != std::string::npos) {
        note(std::string("failed ") + name + " " + path_of(fd));
        errno = EIO;
        return -1;
    }
    const int result = real(fd);
    if (result == 0) note(std::string(name) + " " + path_of(fd));
    return result;
}

void kill_if_named(const char* to) {
    if (kill_after_name[0] == '\0') return;
    const char* slash = std::strrchr(to, '/');
    if (std::strcmp(slash != nullptr ? slash + 1 : to, kill_after_name) == 0) ::kill(::getpid(), SIGKILL);
}

mode_t mode_argument(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    static const auto real = next<OpenFunction>("open");
    const int fd = real(path, flags, mode);
    note_open(fd, flags);
    return fd;
}

// On x86-64 open64 is open itself; callers built with 64-bit file offsets name it so.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    static const auto real = next<OpenAtFunction>("openat");
    const int fd = real(folder, path, flags, mode);
    note_open(fd, flags);
    return fd;
}

int fsync(int fd) {
    static const auto real = next<FdFunction>("fsync");
    return flush_call(real, "fsync", fd);
}

int fdatasync(int fd) {
    static const auto real = next<FdFunction>("fdatasync");
    return flush_call(real, "fdatasync", fd);
}

int syncfs(int fd) {
    static const auto real = next<FdFunction>("syncfs");
    return flush_call(real, "syncfs", fd);
}

int rename(const char* from, const char* to) {
    static const auto real = next<RenameFunction>("rename");
    const int result = real(from, to);
    if (result == 0) {
        note(std::string("rename ") + from + "\t" + to);
        if (kill_after[0] != '\0' && std::strstr(to, kill_after) != nullptr) ::kill(::getpid(), SIGKILL);
        kill_if_named(to);
    }
    return result;
}

int link(const char* from, const char* to) {
    static const auto real = next<RenameFunction>("link");
    const int result = real(from, to);
    if (result == 0) {
        note(std::string("link ") + from + "\t" + to);
        kill_if_named(to);
    }
    return result;
}

}  // extern "C"
