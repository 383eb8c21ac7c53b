/*
 * Starts a program in a child process with its standard output and error on two pipes and standard
 * input on /dev/null, then reads both pipes with poll until both close, the deadline passes or
 * kill_when answers true. The child leads a process group of its own, so a kill reaches any
 * helpers it started too. The exit status is collected only after reading ends. run_launcher is
 * the same call aimed at the launcher this tree builds.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace palmshore::testing {

ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       const ProgramOptions& options) {
    int out_pipe[2], err_pipe[2];
    // O_CLOEXEC keeps the pipe ends out of the started program; the copies dup2 makes onto 1 and 2
    // do not carry the flag, so only those survive execv.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::dup2(out_pipe[1], 1);
        // Points standard output at a pipe whose read end is closed at once, so the program's
        // first write meets a broken pipe; run.out stays empty.
        if (options.output_closed) {
            int gone[2];
            if (::pipe(gone) != 0) ::_exit(126);
            ::close(gone[0]);
            ::dup2(gone[1], 1);
        }
        // A shell starts programs with the default action for a broken pipe, whatever the test
        // process has set for itself.
        ::signal(SIGPIPE, SIG_DFL);
        ::dup2(err_pipe[1], 2);
        int null_input = ::open("/dev/null", O_RDONLY);
        ::dup2(null_input, 0);
        ::setpgid(0, 0);
        for (const auto& [name, value] : options.env) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        // A failed chdir gives status 126 and a failed execv 127, so a test sees these as ordinary
        // exit statuses.
        if (!options.working_folder.empty() && ::chdir(options.working_folder.c_str()) != 0) ::_exit(126);
        std::vector<char*> argv;
        std::string program_text = program.string();
        argv.push_back(program_text.data());
        // execv wants writable char pointers and `arguments` is const, so the copies supply
        // buffers that live until execv.
        std::vector<std::string> copies(arguments);
        for (auto& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execv(program_text.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);

    ProgramRun run;
    auto deadline = std::chrono::steady_clock::now() + options.timeout;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open_streams = 2;
    bool timed_out = false;
    while (open_streams > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The negative pid addresses the whole process group set up in the child, so grandchildren
        // die as well and their copies of the pipes close.
        if (left.count() <= 0) {
            timed_out = true;
            ::kill(-child, SIGKILL);
            break;
        }
        if (options.kill_when && options.kill_when()) {
            timed_out = true;
            ::kill(-child, SIGKILL);
            break;
        }
        // With kill_when set, poll waits at most 100 ms so the callback is asked about ten times a
        // second; otherwise up to 1 s, never past the deadline (350 ms left with kill_when gives
        // 100).
        const long long wait_ms = std::min<long long>(left.count(), options.kill_when ? 100 : 1000);
        // An interrupted or failed poll just goes round again; the deadline check still ends the
        // loop.
        if (::poll(fds, 2, static_cast<int>(wait_ms)) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            // A hang-up with no data left makes read return 0, and a read error returns -1; either
            // closes that stream.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[65536];
            ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_streams;
            }
        }
    }
    // After a kill, streams still open are closed here, before the child is reaped.
    for (auto& fd : fds)
        if (fd.fd >= 0) ::close(fd.fd);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A timeout or a kill_when stop reports -1 even if the child managed a normal exit.
    run.status = (!timed_out && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    return run;
}

ProgramRun run_launcher(const std::vector<std::string>& arguments, const ProgramOptions& options) {
    return run_program(launcher_path(), arguments, options);
}

}  // namespace palmshore::testing
