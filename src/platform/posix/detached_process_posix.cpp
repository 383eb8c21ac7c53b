// POSIX side of platform/detached_process.h: a double fork, the game in a session of its own.
#include "platform/detached_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

extern char** environ;

namespace palmshore::platform {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Between fork and exec in a process forked from a launcher with other threads: only
// async-signal-safe calls. A failure travels back through `report` as an errno.
[[noreturn]] void become_game(const char* program, const char* working_dir, char* const* argv, int report) {
    if (::setsid() < 0) {
        const int error = errno;
        [[maybe_unused]] ssize_t written = ::write(report, &error, sizeof error);
        ::_exit(127);
    }
    // The intermediate process ends at once; the game, its child, is handed to the system, so
    // the launcher never has to reap it.
    const pid_t game = ::_Fork();
    if (game != 0) {
        if (game < 0) {
            const int error = errno;
            [[maybe_unused]] ssize_t written = ::write(report, &error, sizeof error);
        }
        ::_exit(0);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) ::signal(signal_number, SIG_DFL);
    // The report pipe moves out of the way first: a launcher started with its standard
    // descriptors closed may have got it as one of them.
    const int moved = ::fcntl(report, F_DUPFD_CLOEXEC, 10);
    const int null_device = ::open("/dev/null", O_RDWR);
    if (null_device >= 0) {
        for (int standard = 0; standard < 3; ++standard) ::dup2(null_device, standard);
    }
    ::dup2(moved, 3);
    ::close_range(4, ~0U, 0);
    ::fcntl(3, F_SETFD, FD_CLOEXEC);
    int error = 0;
    if (::chdir(working_dir) != 0) {
        error = errno;
    } else {
        ::execve(program, argv, environ);
        error = errno;
    }
    [[maybe_unused]] ssize_t written = ::write(3, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

std::error_code start_detached(const std::filesystem::path& program, const std::filesystem::path& working_dir) {
    const std::string program_text = program.native();
    const std::string folder_text = working_dir.native();
    std::string argv0 = program_text;
    char* argv[] = {argv0.data(), nullptr};

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return last_error();
    const pid_t intermediate = ::fork();
    if (intermediate < 0) {
        const std::error_code error = last_error();
        ::close(report[0]);
        ::close(report[1]);
        return error;
    }
    if (intermediate == 0) become_game(program_text.c_str(), folder_text.c_str(), argv, report[1]);
    ::close(report[1]);
    int status = 0;
    while (::waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
    }
    // End of the pipe without a word: the game's exec succeeded.
    int error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof error)) return {error, std::generic_category()};
    return {};
}

}  // namespace palmshore::platform
