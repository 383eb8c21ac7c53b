// POSIX side of platform/child_process.h: the launcher's end of a tool run through the spawn
// service and its watchdog (spawn_service.h).
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/posix/spawn_service.h"

// The launcher's own environment, copied as the base of every child's environment by
// child_environment().
extern char** environ;

namespace palmshore::platform {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Error category for the one start or wait failure that has no errno: the lifeline ended before
// the watchdog sent the report that was due. The message ignores the code.
class ChildErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "palmshore.child"; }
    std::string message(int) const override {
        return "the process watchdog ended before the program did";
    }
};

// The category is a function-local static, so every error made here shares one category object and
// compares equal to the others.
std::error_code watchdog_lost() {
    static const ChildErrorCategory category;
    return {1, category};
}

// Owns one descriptor. Each early return in start() closes whatever was opened so far, and
// release() hands the descriptor on without closing it.
struct Fd {
    int value = -1;
    Fd() = default;
    explicit Fd(int fd) : value(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset() {
        if (value >= 0) ::close(value);
        value = -1;
    }
    int release() {
        int fd = value;
        value = -1;
        return fd;
    }
};

// The launcher's environment with the command's changes applied in order.
std::vector<std::string> child_environment(const ChildCommand& command) {
    // Changes apply in order. Each one first removes every NAME= entry and then appends NAME=value
    // if a value is given, so a nullopt value unsets the variable. For example, setting PATH and
    // then unsetting it leaves no PATH at all.
    std::vector<std::string> variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) variables.emplace_back(*entry);
    for (const auto& [name, value] : command.environment) {
        std::erase_if(variables, [&](const std::string& variable) {
            // The character after the name must be '=', so a change to "PATH" leaves "PATHEXT=..."
            // untouched.
            return variable.size() > name.size() && variable.compare(0, name.size(), name) == 0 &&
                   variable[name.size()] == '=';
        });
        if (value) variables.push_back(name + "=" + *value);
    }
    return variables;
}

// Returns the value of the first entry whose name matches exactly. The view points into the
// vector's string and is valid only while that vector is alive and unchanged.
std::optional<std::string_view> variable_value(const std::vector<std::string>& variables, std::string_view name) {
    for (const std::string& variable : variables)
        if (variable.size() > name.size() && variable.starts_with(name) && variable[name.size()] == '=')
            return std::string_view(variable).substr(name.size() + 1);
    return std::nullopt;
}

// stat() follows symlinks, so a link to an executable regular file counts. access() checks execute
// permission for this process.
bool is_executable_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A bare name is looked up as execvp would, but on the PATH the child gets (the system's folders
// when it gets none); empty PATH entries are skipped rather than taken as the current folder.
std::expected<std::string, std::error_code> resolve_program(const std::filesystem::path& program,
                                                            const std::vector<std::string>& variables) {
    const std::string text = program.native();
    if (text.empty()) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
    // A name containing a slash is taken as a path, not searched for. It is made absolute against
    // the launcher's current folder; if that fails, the text is passed on unchanged.
    if (text.find('/') != std::string::npos) {
        std::error_code error;
        auto absolute = program.is_absolute() ? program : std::filesystem::absolute(program, error);
        return error ? text : absolute.native();
    }
    // If the child gets no PATH, /usr/bin and then /bin are searched.
    std::string_view path = variable_value(variables, "PATH").value_or("/usr/bin:/bin");
    bool found_unusable = false;
    while (!path.empty()) {
        const auto colon = path.find(':');
        const std::string_view folder = path.substr(0, colon);
        path = colon == std::string_view::npos ? std::string_view{} : path.substr(colon + 1);
        if (folder.empty()) continue;
        std::string candidate = std::string(folder) + "/" + text;
        if (is_executable_file(candidate)) {
            std::error_code error;
            auto absolute = std::filesystem::absolute(candidate, error);
            return error ? candidate : absolute.native();
        }
        // A candidate that exists but cannot be run marks the search. If nothing runnable turns up
        // later, the result is permission_denied instead of no_such_file_or_directory.
        if (::access(candidate.c_str(), F_OK) == 0) found_unusable = true;
    }
    return std::unexpected(std::make_error_code(found_unusable ? std::errc::permission_denied
                                                               : std::errc::no_such_file_or_directory));
}

// Reads exactly one whole report, looping over partial receives. It returns false if the socket
// ends or fails first, which callers treat as a lost watchdog.
bool read_report(int lifeline, posix::WatchdogReport& report) {
    auto* into = reinterpret_cast<char*>(&report);
    std::size_t have = 0;
    while (have < sizeof report) {
        const ssize_t got = ::recv(lifeline, into + have, sizeof report - have, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        have += static_cast<std::size_t>(got);
    }
    return true;
}

// A normal exit gives its status, and death by signal gives 128 plus the signal number (SIGKILL
// gives 137). Any other status is passed on raw.
std::int32_t exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return status;
}

}  // namespace

struct ChildProcess::Impl {
    Fd lifeline;
    PipeReader output;
    PipeReader errors;
    // Set once an Ended report arrives. Later waits return it without touching the socket.
    std::optional<std::int32_t> exit_code;
    // Latched when a report could not be read. After that, waits fail at once and
    // kill_process_tree() does nothing.
    bool watchdog_gone = false;
    // Dropping the lifeline is the watchdog's sign to end whatever still runs.
};

// The current descriptor is closed before taking the other's. The self check keeps a self-move
// from closing the handle it would keep.
PipeReader& PipeReader::operator=(PipeReader&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

PipeReader::~PipeReader() { close(); }

void PipeReader::close() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

std::expected<std::size_t, std::error_code> PipeReader::read(std::span<char> buffer) {
    // A reader that was closed or moved from reports 0 bytes, the same as end of output.
    if (handle_ < 0) return 0;
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(handle_), buffer.data(), buffer.size());
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return std::unexpected(last_error());
    }
}

ChildProcess::ChildProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;
ChildProcess::~ChildProcess() = default;

std::expected<ChildProcess, StartError> ChildProcess::start(const ChildCommand& command) {
    posix::SpawnRequest request;
    // The environment is built first because program lookup searches the child's PATH, not the
    // launcher's.
    request.environment = child_environment(command);
    auto program = resolve_program(command.program, request.environment);
    if (!program) return std::unexpected(StartError{program.error()});
    request.program = *program;
    std::error_code error;
    std::filesystem::path working_dir =
        command.working_dir.empty() ? std::filesystem::current_path(error) : std::filesystem::absolute(command.working_dir, error);
    // The true flag marks a working-folder failure, as the watchdog's WorkingDirFailed report does
    // below.
    if (error) return std::unexpected(StartError{error, true});
    request.working_dir = working_dir.native();
    // argv[0] is the program as the caller wrote it, while request.program holds the resolved
    // path.
    request.arguments.push_back(command.program.native());
    request.arguments.insert(request.arguments.end(), command.arguments.begin(), command.arguments.end());

    int output[2], errors[2], lifeline[2];
    if (::pipe2(output, O_CLOEXEC) != 0) return std::unexpected(StartError{last_error()});
    Fd output_read(output[0]), output_write(output[1]);
    if (::pipe2(errors, O_CLOEXEC) != 0) return std::unexpected(StartError{last_error()});
    Fd errors_read(errors[0]), errors_write(errors[1]);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, lifeline) != 0)
        return std::unexpected(StartError{last_error()});
    Fd lifeline_ours(lifeline[0]), lifeline_theirs(lifeline[1]);

    // If sending fails, the Fd destructors close all six ends on the way out.
    if (auto sent = posix::send_spawn_request(request, output_write.value, errors_write.value, lifeline_theirs.value))
        return std::unexpected(StartError{sent});
    // Only the tool may hold the writing ends now, so the pipes end when its tree has ended.
    output_write.reset();
    errors_write.reset();
    lifeline_theirs.reset();

    // Blocks until the watchdog reports whether the tool started. Any kind other than the two
    // named here is a start failure whose value is an errno.
    posix::WatchdogReport report;
    if (!read_report(lifeline_ours.value, report)) return std::unexpected(StartError{watchdog_lost()});
    switch (report.kind) {
        case posix::WatchdogReport::Started: break;
        case posix::WatchdogReport::WorkingDirFailed:
            return std::unexpected(StartError{{report.value, std::generic_category()}, true});
        default: return std::unexpected(StartError{{report.value, std::generic_category()}});
    }
    auto impl = std::make_unique<Impl>();
    // Ownership moves into Impl only after a Started report, so a failed start leaves nothing
    // open.
    impl->lifeline.value = lifeline_ours.release();
    impl->output = PipeReader(output_read.release());
    impl->errors = PipeReader(errors_read.release());
    return ChildProcess(std::move(impl));
}

PipeReader ChildProcess::take_output() { return std::move(impl_->output); }
PipeReader ChildProcess::take_errors() { return std::move(impl_->errors); }

std::expected<std::optional<std::int32_t>, std::error_code> ChildProcess::wait_for(std::chrono::milliseconds limit) {
    Impl& child = *impl_;
    if (child.exit_code) return child.exit_code;
    if (child.watchdog_gone) return std::unexpected(watchdog_lost());
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Rounding up turns a remainder under 1 ms into a 1 ms wait, so a nearly expired limit
        // does not end up as a zero-timeout poll.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd watch{child.lifeline.value, POLLIN, 0};
        // A negative remainder is clamped to 0. An expired limit still polls once without blocking
        // and can pick up a report already waiting.
        const int ready = ::poll(&watch, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return std::unexpected(last_error());
        if (ready == 0) return std::nullopt;
        posix::WatchdogReport report;
        if (!read_report(child.lifeline.value, report)) {
            child.watchdog_gone = true;
            return std::unexpected(watchdog_lost());
        }
        // Reports other than Ended are consumed, and the loop waits again against the same
        // deadline.
        if (report.kind == posix::WatchdogReport::Ended) {
            child.exit_code = exit_code_of(report.value);
            return child.exit_code;
        }
    }
}

std::error_code kill_process_tree(ChildProcess& child) {
    if (!child.impl_) return {};
    ChildProcess::Impl& impl = *child.impl_;
    // Nothing is sent for a moved-from child, one whose exit is already known, or one whose
    // watchdog is gone.
    if (impl.exit_code || impl.watchdog_gone) return {};
    ssize_t sent;
    do {
        // MSG_NOSIGNAL makes a closed peer give EPIPE instead of raising SIGPIPE in the launcher.
        sent = ::send(impl.lifeline.value, &posix::kill_command, 1, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    // A watchdog that is already gone has ended the tree itself, or, if it was killed from
    // outside, the spawn service ends what it left behind.
    if (sent == 1 || errno == EPIPE || errno == ECONNRESET) return {};
    // Any other send failure is returned, and the tree may still be running.
    return last_error();
}

}  // namespace palmshore::platform
