/*
 * Starts a program as the leader of its own process group, with standard input from /dev/null and
 * its output and error streams written to files in a fresh temporary folder, then watches and
 * stops it. Its environment is the test's own, with each name in the options replaced by the given
 * value or dropped when the value is empty. wait_for_err and wait both poll waitpid and share
 * reaped_ and status_: once either has reaped the child, signal does nothing and wait returns the
 * stored status at once. processes_with_env scans /proc for live processes holding an exact
 * environment entry, and wait_until_gone repeats that scan until none is left.
 */
#include "background_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace palmshore::testing {
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, so reading a stream the child has not
// written yet is not an error.
std::string read_all(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

BackgroundRun::BackgroundRun(const fs::path& program, const std::vector<std::string>& arguments,
                             const BackgroundOptions& options) {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is kept in a
    // writable string.
    std::string pattern = (fs::temp_directory_path() / "palmshore-run-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    const std::string out = (folder_ / "out").string();
    const std::string err = (folder_ / "err").string();

    // Everything the child needs is made before fork: the test's other threads may hold locks.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        if (!options.program.env.contains(name)) environment.push_back(std::move(text));
    }
    for (const auto& [name, value] : options.program.env)
        if (value) environment.push_back(name + "=" + *value);
    // envp and argv point into environment, program_text and copies, so none of these may change
    // size until execve has run.
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program_text = program.string();
    std::vector<std::string> copies(arguments);
    std::vector<char*> argv{program_text.data()};
    for (auto& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string working = options.program.working_folder.string();
    const auto max_file_size = options.max_file_size;

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    // Both the child and the parent call setpgid, so the group exists before exec and before any
    // signal_group call, whichever process runs first.
    if (pid_ == 0) {
        ::setpgid(0, 0);
        int in = ::open("/dev/null", O_RDONLY);
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || o < 0 || e < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        if (max_file_size) {
            // Ignored, the signal lets the write fail with EFBIG instead of ending the program.
            ::signal(SIGXFSZ, SIG_IGN);
            // The soft and hard limits are set alike, so the program cannot raise its own limit.
            rlimit limit{*max_file_size, *max_file_size};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        // An empty working folder keeps the test's current folder.
        if (!working.empty() && ::chdir(working.c_str()) != 0) ::_exit(126);
        ::execve(program_text.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::setpgid(pid_, pid_);
}

// The group is killed first so the program's own children end too, then the leader; the 30-second
// wait reaps it before the folder holding its output is removed, with any removal error ignored.
BackgroundRun::~BackgroundRun() {
    if (!reaped_) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        (void)wait(std::chrono::seconds(30));
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::string BackgroundRun::err() const { return read_all(folder_ / "err"); }

// The text is checked before the exit, and once more after reaping, because the final writes may
// land between the first check and the program's end.
bool BackgroundRun::wait_for_err(std::string_view text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (err().find(text) != std::string::npos) return true;
        if (!reaped_) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                status_ = status;
            }
        }
        if (reaped_) return err().find(text) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// After reaping, the pid may already belong to another process, so it is not signalled.
void BackgroundRun::signal(int number) const {
    if (!reaped_) ::kill(pid_, number);
}

void BackgroundRun::signal_group(int number) const { ::kill(-pid_, number); }

// Polls every 10 ms. Once the child is reaped, later calls skip the loop and return the same
// status and output again.
ProgramRun BackgroundRun::wait(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!reaped_) {
        int status = 0;
        pid_t got = ::waitpid(pid_, &status, WNOHANG);
        if (got == pid_) {
            reaped_ = true;
            status_ = status;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(-pid_, SIGKILL);
            ::kill(pid_, SIGKILL);
            // A blocking waitpid is retried when a signal interrupts it; the kill makes sure it
            // returns.
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            reaped_ = true;
            // WIFEXITED is false for -1, so a timed-out run reports status -1, the same as a run a
            // signal ended.
            status_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ProgramRun run;
    // An exit(3) gives 3; any signal death gives -1.
    run.status = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    run.out = read_all(folder_ / "out");
    run.err = read_all(folder_ / "err");
    return run;
}

std::vector<pid_t> processes_with_env(std::string_view entry) {
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return found;
    const pid_t self = ::getpid();
    while (dirent* item = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(item->d_name, &end, 10);
        // Only names that are whole decimal numbers are processes; "self" and the other entries of
        // /proc are skipped, and so is this test process.
        if (end == item->d_name || *end != '\0' || pid == self) continue;
        // A process that ended but was not reaped yet runs nothing: it does not count.
        const std::string stat = read_all(fs::path("/proc") / item->d_name / "stat");
        // The command name in parentheses may itself contain ")" or spaces, so the state letter is
        // found two characters after the last ")": in "7 (a) b) Z 1" the state is Z.
        const auto close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') continue;
        // An environment that cannot be read, such as another user's process or one that has just
        // ended, comes back empty and never matches.
        const std::string environment = read_all(fs::path("/proc") / item->d_name / "environ");
        std::size_t start = 0;
        while (start < environment.size()) {
            std::size_t stop = environment.find('\0', start);
            if (stop == std::string::npos) stop = environment.size();
            // The entry must equal a whole NAME=value item; a prefix such as "NAME=val" does not
            // match.
            if (std::string_view(environment).substr(start, stop - start) == entry) {
                found.push_back(static_cast<pid_t>(pid));
                break;
            }
            start = stop + 1;
        }
    }
    ::closedir(proc);
    return found;
}

// Scans at least once even with a zero timeout, and returns the last scan's list.
std::vector<pid_t> wait_until_gone(std::string_view entry, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        auto left = processes_with_env(entry);
        if (left.empty() || std::chrono::steady_clock::now() >= deadline) return left;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace palmshore::testing
