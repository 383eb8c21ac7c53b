// POSIX side only: the spawn service and the watchdogs below it.
//
// Forking the launcher itself for every build tool would copy a large, many-threaded process
// (the window, its graphics driver) into each watchdog and keep that copy alive for the whole
// build. Instead, at start, while the launcher is still small and has one thread, it forks one
// spawn service. For each build tool the launcher sends the service a request over a socket,
// with the tool's two pipe ends and one end of a "lifeline" socket; the service forks a watchdog,
// and the watchdog forks and executes the tool.
//
//   launcher ── control socket ──> spawn service (subreaper, own process group)
//      │                                └── watchdog (subreaper, own process group)
//      └──────── lifeline socket ──────────────> └── build tool ── its children ...
//
// The watchdog reports on the lifeline (started, could not start, ended with a status) and ends
// the tool's whole tree when the launcher writes kill_command, when the tool itself ends, or when
// the lifeline closes because the launcher is gone. The service ends everything below it when
// its control socket closes.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace palmshore::platform::posix {

struct SpawnRequest {
    std::string working_dir;               // absolute, never empty
    std::string program;                   // absolute path of the file to execute
    std::vector<std::string> arguments;    // the tool's argv, argv[0] first
    std::vector<std::string> environment;  // NAME=VALUE
};

// What the watchdog writes on the lifeline: fixed-size records.
struct WatchdogReport {
    enum Kind : std::int32_t { Started = 1, ExecFailed = 2, WorkingDirFailed = 3, Ended = 4 };
    std::int32_t kind = 0;
    // Started: the tool's process id; the two failures: errno; Ended: the tool's wait status.
    std::int32_t value = 0;
};

// The one byte the launcher writes on the lifeline to end the tool's tree.
inline constexpr char kill_command = 'K';

// Starts the spawn service unless it runs. Cheapest and safest at the launcher's start, before
// any other thread exists; a later first call still works.
void start_spawn_service();

// Hands one tool to the service. The three descriptors are duplicated into the request; the
// caller still closes its own. Restarts a service that has died.
std::error_code send_spawn_request(const SpawnRequest& request, int output_fd, int errors_fd, int lifeline_fd);

// Runs in the watchdog process that the service forked; never returns.
[[noreturn]] void run_watchdog(const SpawnRequest& request, int output_fd, int errors_fd, int lifeline_fd);

// Kills every descendant of the calling process with SIGKILL and reaps them, until none is left.
// The caller is a subreaper, so orphans come back to it and are caught by the next round.
// `reaped` is called with each reaped child's pid and wait status.
template <typename OnReaped>
void end_all_descendants(OnReaped&& reaped);

// The process ids of every descendant of `root`, found through /proc.
std::vector<int> descendants_of(int root);
// The process ids of the children of `parent`.
std::vector<int> children_of(int parent);

}  // namespace palmshore::platform::posix

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace palmshore::platform::posix {

template <typename OnReaped>
void end_all_descendants(OnReaped&& reaped) {
    for (;;) {
        const std::vector<int> tree = descendants_of(static_cast<int>(::getpid()));
        for (int pid : tree) ::kill(pid, SIGKILL);
        for (;;) {
            int status = 0;
            const int pid = ::waitpid(-1, &status, WNOHANG);
            if (pid > 0) {
                reaped(pid, status);
                continue;
            }
            if (pid < 0 && errno == EINTR) continue;
            break;
        }
        if (tree.empty()) return;
        // A process killed a moment ago may still be on its way out; its children come back to us.
        const timespec pause{0, 2'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

}  // namespace palmshore::platform::posix
