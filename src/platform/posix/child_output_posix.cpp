// POSIX side of platform/child_output.h: fork and exec with a pipe for standard output, the
// child in its own process group so that a timeout ends it together with its children.
#include "platform/child_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <vector>

namespace palmshore::platform {
namespace {

using Clock = std::chrono::steady_clock;

std::error_code last_error() { return {errno, std::generic_category()}; }

void close_quietly(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Every descriptor that the parent opens for one run, closed on every way out.
struct Descriptors {
    int out_read = -1, out_write = -1, exec_read = -1, exec_write = -1, null = -1;
    ~Descriptors() {
        for (int* fd : {&out_read, &out_write, &exec_read, &exec_write, &null}) close_quietly(*fd);
    }
};

// Only async-signal-safe calls here: the launcher may have other threads running.
[[noreturn]] void become_child(const Descriptors& fds, pid_t parent, const char* program, char* const* argv) {
    ::setpgid(0, 0);
#if defined(__linux__)
    // The launcher's death ends the helper, the same guarantee its job object gives on Windows.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
#else
    (void)parent;
#endif
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &default_action, nullptr);
    ::dup2(fds.null, 0);
    ::dup2(fds.out_write, 1);
    ::dup2(fds.null, 2);
    ::execv(program, argv);
    int error = errno;
    [[maybe_unused]] ssize_t written = ::write(fds.exec_write, &error, sizeof error);
    ::_exit(127);
}

// The exec's outcome: the pipe closes on a successful exec, or carries the child's errno.
int read_exec_error(int fd) {
    int error = 0;
    ssize_t got;
    do {
        got = ::read(fd, &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

void kill_group(pid_t child) {
    ::kill(-child, SIGKILL);
    ::kill(child, SIGKILL);
}

// Reaps the child; false when it is still running at the deadline.
bool reap(pid_t child, Clock::time_point deadline) {
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR)) return true;
        if (Clock::now() >= deadline) return false;
        ::usleep(10'000);
    }
}

void reap_now(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

std::expected<std::string, std::error_code> run_for_output(const std::filesystem::path& program,
                                                           std::span<const std::string> arguments,
                                                           const OutputLimits& limits) {
    const auto deadline = Clock::now() + limits.time_limit;
    std::string program_text = program.native();
    std::vector<std::string> words{program_text};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    Descriptors fds;
    int out_pipe[2], exec_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(last_error());
    fds.out_read = out_pipe[0];
    fds.out_write = out_pipe[1];
    if (::pipe2(exec_pipe, O_CLOEXEC) != 0) return std::unexpected(last_error());
    fds.exec_read = exec_pipe[0];
    fds.exec_write = exec_pipe[1];
    fds.null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fds.null < 0) return std::unexpected(last_error());

    pid_t parent = ::getpid();
    pid_t child = ::fork();
    if (child < 0) return std::unexpected(last_error());
    if (child == 0) become_child(fds, parent, program_text.c_str(), argv.data());

    close_quietly(fds.out_write);
    close_quietly(fds.exec_write);
    close_quietly(fds.null);
    if (int error = read_exec_error(fds.exec_read); error != 0) {
        reap_now(child);
        return std::unexpected(std::error_code(error, std::generic_category()));
    }

    // Reads until the output ends or, once the program itself has ended, until nothing more
    // arrives: a helper it left running in the background may hold the pipe open for long.
    std::string output;
    bool ended = false;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            if (ended) break;
            kill_group(child);
            reap_now(child);
            return std::unexpected(std::make_error_code(std::errc::timed_out));
        }
        pollfd watch{fds.out_read, POLLIN, 0};
        int ready = ::poll(&watch, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
        if (ready < 0 && errno != EINTR) {
            if (!ended) {
                kill_group(child);
                reap_now(child);
            }
            return std::unexpected(last_error());
        }
        if (ready > 0) {
            char buffer[16384];
            ssize_t got = ::read(fds.out_read, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;  // end of output: every writer has closed the pipe
            std::size_t room = limits.max_bytes - std::min(limits.max_bytes, output.size());
            output.append(buffer, std::min(static_cast<std::size_t>(got), room));
            continue;
        }
        if (ready < 0) continue;
        if (ended) break;
        ended = reap(child, Clock::now());
    }
    if (!ended && !reap(child, deadline)) {
        kill_group(child);
        reap_now(child);
        return std::unexpected(std::make_error_code(std::errc::timed_out));
    }
    return output;
}

}  // namespace palmshore::platform
