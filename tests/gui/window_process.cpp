/*
 * Starts a program with stdin and stdout on /dev/null and stderr on a pipe, which a reader thread
 * gathers into err_. The child gets its own process group, so the destructor can kill the program
 * together with the processes it started in that group. wait polls waitpid and keeps the exit code
 * once it is seen; running and the destructor both rely on that stored status.
 */
#include "gui/window_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace palmshore::testing {

WindowProcess::WindowProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                             const std::map<std::string, std::optional<std::string>>& env) {
    int err_pipe[2];
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    // This runs in the child only; setpgid makes the child's pid its group id, which is what
    // kill(-pid_) targets.
    if (child == 0) {
        ::setpgid(0, 0);
        // Ends with the test program, however that ends, so that no window is left running.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(err_pipe[1], 2);
        // An empty value removes the variable from the environment the child would otherwise
        // inherit.
        for (const auto& [name, value] : env) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        // execv needs a null-terminated argv; if it fails, the child exits with 127, and wait
        // reports that code.
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(err_pipe[1]);
    pid_ = child;
    err_fd_ = err_pipe[0];
    // The loop ends only when read returns 0 or fails, that is, once every process holding the
    // write end has closed it or exited.
    reader_ = std::thread([this] {
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(err_fd_, buffer, sizeof buffer)) > 0) {
            std::lock_guard lock(mutex_);
            err_.append(buffer, static_cast<std::size_t>(got));
        }
    });
}

WindowProcess::~WindowProcess() {
    if (!status_) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // The join waits until the pipe reaches its end, so err_fd_ is closed only after the reader
    // stops using it.
    reader_.join();
    ::close(err_fd_);
}

std::optional<int> WindowProcess::wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!status_) {
        int status = 0;
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // A child ended by a signal reports -1.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        ::usleep(20'000);
    }
    return status_;
}

// A zero limit makes a single non-blocking check.
bool WindowProcess::running() { return !wait(std::chrono::milliseconds(0)); }

// Returns a copy under the lock; while the program runs, this may be only part of its output.
std::string WindowProcess::error_output() {
    std::lock_guard lock(mutex_);
    return err_;
}

}  // namespace palmshore::testing
