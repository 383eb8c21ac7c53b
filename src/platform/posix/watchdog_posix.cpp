// POSIX side only: the watchdog that runs one build tool and ends its whole tree
// (see spawn_service.h).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/spawn_service.h"

namespace palmshore::platform::posix {
namespace {

void report(int lifeline, WatchdogReport::Kind kind, int value) {
    const WatchdogReport message{kind, value};
    ssize_t sent;
    do {
        sent = ::send(lifeline, &message, sizeof message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
}

std::vector<char*> pointers(const std::vector<std::string>& texts) {
    std::vector<char*> list;
    list.reserve(texts.size() + 1);
    for (const std::string& text : texts) list.push_back(const_cast<char*>(text.c_str()));
    list.push_back(nullptr);
    return list;
}

// In the tool's process between fork and exec: the tool gets a clean signal state, whatever the
// launcher had set up, and a failure to start travels back through the report pipe.
[[noreturn]] void become_tool(const SpawnRequest& request, char* const* argv, char* const* envp, int report_fd) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) ::signal(signal_number, SIG_DFL);
    WatchdogReport failure{WatchdogReport::WorkingDirFailed, 0};
    if (::chdir(request.working_dir.c_str()) == 0) {
        ::execve(request.program.c_str(), argv, envp);
        failure.kind = WatchdogReport::ExecFailed;
    }
    failure.value = errno;
    [[maybe_unused]] ssize_t written = ::write(report_fd, &failure, sizeof failure);
    ::_exit(127);
}

}  // namespace

[[noreturn]] void run_watchdog(const SpawnRequest& request, int output_fd, int errors_fd, int lifeline_fd) {
    // A group of the launcher's making: a Ctrl+C at the terminal reaches the launcher, whose end
    // then ends this tree, and never kills the watchdog before it could clean up.
    ::setpgid(0, 0);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    ::prctl(PR_SET_NAME, "palmshore-watch");

    // Descriptors: 0 the null device, 1 and 2 the tool's pipes, 3 the lifeline, nothing else.
    // Moving them up first keeps one dup2 from overwriting another's source.
    const int output = ::fcntl(output_fd, F_DUPFD_CLOEXEC, 10);
    const int errors = ::fcntl(errors_fd, F_DUPFD_CLOEXEC, 10);
    const int lifeline_moved = ::fcntl(lifeline_fd, F_DUPFD_CLOEXEC, 10);
    const int null_device = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ::dup2(null_device, 0);
    ::dup2(output, 1);
    ::dup2(errors, 2);
    ::dup2(lifeline_moved, 3);
    ::close_range(4, ~0U, 0);
    const int lifeline = 3;
    ::fcntl(lifeline, F_SETFD, FD_CLOEXEC);

    int report_pipe[2];
    if (::pipe2(report_pipe, O_CLOEXEC) != 0) {
        report(lifeline, WatchdogReport::ExecFailed, errno);
        ::_exit(0);
    }
    sigset_t watched;
    sigemptyset(&watched);
    for (int signal_number : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&watched, signal_number);
    ::sigprocmask(SIG_SETMASK, &watched, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    const int signals = ::signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK);

    const std::vector<char*> argv = pointers(request.arguments);
    const std::vector<char*> envp = pointers(request.environment);
    const pid_t tool = ::fork();
    if (tool == 0) become_tool(request, argv.data(), envp.data(), report_pipe[1]);
    if (tool < 0) {
        report(lifeline, WatchdogReport::ExecFailed, errno);
        ::_exit(0);
    }
    ::close(report_pipe[1]);
    WatchdogReport failure;
    ssize_t got;
    do {
        got = ::read(report_pipe[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        int status = 0;
        while (::waitpid(tool, &status, 0) < 0 && errno == EINTR) {
        }
        report(lifeline, static_cast<WatchdogReport::Kind>(failure.kind), failure.value);
        ::_exit(0);
    }
    ::close(report_pipe[0]);
    // The watchdog lets go of the tool's pipes, so they end as soon as its tree has ended.
    ::dup2(0, 1);
    ::dup2(0, 2);
    report(lifeline, WatchdogReport::Started, tool);

    bool tool_ended = false;
    int tool_status = 0;
    auto note_reaped = [&](int pid, int status) {
        if (pid != tool) return;
        tool_ended = true;
        tool_status = status;
    };
    bool launcher_gone = false;
    bool end_now = false;
    while (!tool_ended && !launcher_gone && !end_now) {
        pollfd watch[2] = {{lifeline, POLLIN, 0}, {signals, POLLIN, 0}};
        if (::poll(watch, 2, -1) < 0) {
            if (errno == EINTR) continue;
            end_now = true;
            break;
        }
        if (watch[0].revents != 0) {
            char commands[64];
            const ssize_t count = ::read(lifeline, commands, sizeof commands);
            if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) launcher_gone = true;
            for (ssize_t i = 0; i < count; ++i)
                if (commands[i] == kill_command) end_now = true;
        }
        if (watch[1].revents != 0) {
            signalfd_siginfo info;
            while (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
                if (info.ssi_signo != SIGCHLD) end_now = true;
            int status = 0;
            pid_t pid;
            while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0) note_reaped(pid, status);
        }
    }
    // Whatever the tool left running (a build server, a stray compiler) ends with it: nothing
    // else would ever end it, and it would keep the pipes, and so the launcher, waiting.
    end_all_descendants(note_reaped);
    if (!launcher_gone) report(lifeline, WatchdogReport::Ended, tool_status);
    ::_exit(0);
}

}  // namespace palmshore::platform::posix
