// A stand-in build tool for the child-process tests: each argument is one action, run in order.
//
//   out=TEXT / err=TEXT   write TEXT to standard output / error (\n \r \t \\ \xHH understood)
//   flood=BYTES           write BYTES bytes without a line feed to both outputs, in turns
//   lines=COUNT:LENGTH    write COUNT lines of LENGTH letters, in turns to both outputs
//   steps=N               print Ninja's status lines "[i/N] Building step i" for i = 1..N
//   sleep=MS              sleep
//   ignore-signals        ignore SIGTERM, SIGINT and SIGHUP, as a stubborn tool might
//   new-group / new-session   leave the parent's process group (as Ninja does) / session
//   pidfile=PATH          append "pid start-time" to PATH, so a test can find every process
//   spawn{ ACTIONS... }   start a copy of this program running ACTIONS, without waiting for it
//   wait                  wait for the copies started so far
//   close-outputs         point standard output and error at /dev/null and keep running
//   fds                   print the open descriptors, e.g. "fds 0 1 2"
//   cwd / env=NAME        print the current folder / the variable's value ("<unset>" if unset)
//   signal=N              die by signal N
//   exit=CODE             exit with CODE
//
// With PALMSHORE_FIXTURE_ARGS_FILE set it only writes its arguments there (NUL after each) and
// its current folder (last), and exits: a desktop shortcut test uses it as the launcher.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

std::string program_path;

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::string unescape(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes += text[i];
            continue;
        }
        const char kind = text[++i];
        if (kind == 'n') bytes += '\n';
        else if (kind == 'r') bytes += '\r';
        else if (kind == 't') bytes += '\t';
        else if (kind == 'x' && i + 2 < text.size()) {
            bytes += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else bytes += kind;
    }
    return bytes;
}

std::string start_time() {
    std::string stat;
    if (FILE* file = std::fopen("/proc/self/stat", "r")) {
        char buffer[1024];
        stat.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
        std::fclose(file);
    }
    // Field 22, counted after the name's closing parenthesis (field 2).
    std::size_t at = stat.rfind(')');
    for (int field = 2; field < 22 && at != std::string::npos; ++field) at = stat.find(' ', at + 1);
    if (at == std::string::npos) return "0";
    return stat.substr(at + 1, stat.find(' ', at + 1) - at - 1);
}

void record_arguments(const char* file, int argc, char** argv) {
    std::string record;
    for (int i = 1; i < argc; ++i) record.append(argv[i]).push_back('\0');
    record.append(std::filesystem::current_path().string()).push_back('\0');
    const int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    write_all(fd, record);
    ::close(fd);
}

int run(const std::vector<std::string>& actions);

// The actions between "spawn{" and its matching "}".
std::vector<std::string> take_block(const std::vector<std::string>& actions, std::size_t& i) {
    std::vector<std::string> block;
    int depth = 1;
    for (++i; i < actions.size(); ++i) {
        if (actions[i] == "spawn{") ++depth;
        if (actions[i] == "}" && --depth == 0) break;
        block.push_back(actions[i]);
    }
    return block;
}

void spawn(const std::vector<std::string>& block) {
    const pid_t child = ::fork();
    if (child != 0) return;
    std::vector<char*> argv{program_path.data()};
    std::vector<std::string> copies(block);
    for (std::string& action : copies) argv.push_back(action.data());
    argv.push_back(nullptr);
    ::execv(program_path.c_str(), argv.data());
    ::_exit(127);
}

int run(const std::vector<std::string>& actions) {
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const std::string& action = actions[i];
        const auto equals = action.find('=');
        const std::string name = action.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : action.substr(equals + 1);
        if (name == "out") write_all(1, unescape(value));
        else if (name == "err") write_all(2, unescape(value));
        else if (name == "flood") {
            const std::string chunk(8192, 'x');
            for (long long left = std::stoll(value), turn = 0; left > 0; left -= 8192, ++turn)
                write_all(turn % 2 ? 2 : 1, std::string_view(chunk).substr(0, static_cast<std::size_t>(std::min(left, 8192LL))));
        } else if (name == "lines") {
            const long long count = std::stoll(value);
            const std::size_t length = std::stoul(value.substr(value.find(':') + 1));
            const std::string line = std::string(length, 'y') + "\n";
            std::string block[2];
            for (long long n = 0; n < count; ++n) {
                std::string& into = block[n % 2];
                into += line;
                if (into.size() >= 65536) {
                    write_all(n % 2 ? 2 : 1, into);
                    into.clear();
                }
            }
            write_all(1, block[0]);
            write_all(2, block[1]);
        } else if (name == "steps") {
            const int total = std::stoi(value);
            for (int step = 1; step <= total; ++step)
                write_all(1, "[" + std::to_string(step) + "/" + std::to_string(total) + "] Building step " +
                                 std::to_string(step) + "\n");
        } else if (name == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoll(value)));
        } else if (name == "ignore-signals") {
            for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) ::signal(signal_number, SIG_IGN);
        } else if (name == "new-group") {
            ::setpgid(0, 0);
        } else if (name == "new-session") {
            ::setsid();
        } else if (name == "pidfile") {
            const int fd = ::open(value.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            write_all(fd, std::to_string(::getpid()) + " " + start_time() + "\n");
            ::close(fd);
        } else if (name == "spawn{") {
            spawn(take_block(actions, i));
        } else if (name == "wait") {
            while (::wait(nullptr) > 0) {
            }
        } else if (name == "close-outputs") {
            const int null_device = ::open("/dev/null", O_WRONLY);
            ::dup2(null_device, 1);
            ::dup2(null_device, 2);
            ::close(null_device);
        } else if (name == "fds") {
            std::string listing = "fds";
            std::vector<int> open_fds;
            if (DIR* folder = ::opendir("/proc/self/fd")) {
                const int own = ::dirfd(folder);
                while (const dirent* entry = ::readdir(folder)) {
                    if (entry->d_name[0] == '.') continue;
                    const int fd = std::atoi(entry->d_name);
                    if (fd != own) open_fds.push_back(fd);
                }
                ::closedir(folder);
            }
            std::sort(open_fds.begin(), open_fds.end());
            for (int fd : open_fds) listing += " " + std::to_string(fd);
            write_all(1, listing + "\n");
        } else if (name == "cwd") {
            write_all(1, std::filesystem::current_path().string() + "\n");
        } else if (name == "env") {
            const char* found = std::getenv(value.c_str());
            write_all(1, std::string(found ? found : "<unset>") + "\n");
        } else if (name == "signal") {
            ::signal(std::stoi(value), SIG_DFL);
            ::raise(std::stoi(value));
        } else if (name == "exit") {
            return std::stoi(value);
        } else {
            write_all(2, "child_fixture: unknown action " + action + "\n");
            return 2;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    program_path = std::filesystem::canonical("/proc/self/exe").string();
    if (const char* file = std::getenv("PALMSHORE_FIXTURE_ARGS_FILE")) {
        record_arguments(file, argc, argv);
        return 0;
    }
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
