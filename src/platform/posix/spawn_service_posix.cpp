// POSIX side only: the spawn service process and the requests the launcher sends it
// (see spawn_service.h for why it exists).
#include "platform/posix/spawn_service.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace palmshore::platform::posix {
namespace {

// receive_request compares the first word of each header with this value and treats any other
// value as a broken stream, which ends the service.
constexpr std::uint32_t request_magic = 0x50534e31;  // "PSN1"
// Far above what execve accepts (ARG_MAX), so only a broken request hits it.
constexpr std::uint32_t max_request_bytes = 64u << 20;

// Sent as raw bytes; the service is a fork of the launcher, so both ends share this layout and
// byte order. The body that follows is body_bytes long and holds working_dir, program,
// argument_count arguments and environment_count variables, each ended by a NUL.
struct RequestHeader {
    std::uint32_t magic = request_magic;
    std::uint32_t argument_count = 0;
    std::uint32_t environment_count = 0;
    std::uint32_t body_bytes = 0;
};

// Must run right after the failing call, before anything can overwrite errno; start_locked copies
// it before closing the sockets for that reason.
std::error_code last_error() { return {errno, std::generic_category()}; }

// ---- the launcher's side ----

struct ServiceHandle {
    // Serializes starting, sending and replacing the service across the launcher's threads; every
    // *_locked function expects its caller to hold it.
    std::mutex mutex;
    // The launcher's end of the control socket; -1 means no service, and the next start or send
    // starts one.
    int control = -1;
    // Kept only so that forget_locked can reap the service.
    pid_t pid = -1;
};

// A function-local static, built on first use without depending on the order of global
// initialization.
ServiceHandle& service() {
    static ServiceHandle handle;
    return handle;
}

[[noreturn]] void serve(int control);

// The pair is close-on-exec, so neither end leaks into programs the launcher executes.
std::error_code start_locked(ServiceHandle& handle) {
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return last_error();
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::error_code error = last_error();
        ::close(sockets[0]);
        ::close(sockets[1]);
        return error;
    }
    // The child becomes the service and never returns from serve, so nothing below runs in it.
    if (pid == 0) {
        ::close(sockets[0]);
        serve(sockets[1]);
    }
    ::close(sockets[1]);
    handle.control = sockets[0];
    handle.pid = pid;
    return {};
}

// Leaves the handle as if no service had started, so the next start_locked makes a fresh one.
void forget_locked(ServiceHandle& handle) {
    if (handle.control >= 0) ::close(handle.control);
    handle.control = -1;
    if (handle.pid > 0) {
        // Closing the control socket makes the service end; reap it so no zombie stays.
        int status = 0;
        while (::waitpid(handle.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    handle.pid = -1;
}

// Loops because a stream send may take fewer bytes than asked. MSG_NOSIGNAL turns a closed peer
// into EPIPE rather than a SIGPIPE that would end the launcher.
std::error_code send_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return {};
}

// The descriptors ride only with the first bytes that sendmsg takes; the rest of the header and
// the body follow as plain bytes, which receive_request gathers across reads.
std::error_code send_locked(ServiceHandle& handle, const RequestHeader& header, const std::string& body,
                            const std::array<int, 3>& fds) {
    // Aligned so that CMSG_FIRSTHDR yields a properly aligned cmsghdr, and zeroed so that no stray
    // bytes go out as padding.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 3)] = {};
    iovec part{const_cast<RequestHeader*>(&header), sizeof header};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int) * 3);
    std::memcpy(CMSG_DATA(rights), fds.data(), sizeof(int) * 3);
    ssize_t sent;
    do {
        sent = ::sendmsg(handle.control, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) return last_error();
    // sendmsg may take only part of the 16-byte header. If it sends 8, send_all sends the
    // remaining 8 from offset 8 without repeating the descriptors.
    const auto* rest = reinterpret_cast<const char*>(&header) + sent;
    if (auto error = send_all(handle.control, rest, sizeof header - static_cast<std::size_t>(sent))) return error;
    return send_all(handle.control, body.data(), body.size());
}

// ---- the service's side ----

bool read_all(int fd, char* data, std::size_t size) {
    // A read of 0 means the launcher closed its end mid-request; that and any error other than
    // EINTR give false.
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Each slot is set to -1 after closing, so a second call cannot close a number already reused
// elsewhere.
void close_all(std::array<int, 3>& fds) {
    for (int& fd : fds) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

// One request with its three descriptors; false when the launcher is gone or sent nonsense.
bool receive_request(int control, SpawnRequest& request, std::array<int, 3>& fds) {
    // The header may arrive in pieces; the descriptors come with whichever piece carried them.
    RequestHeader header;
    auto* into = reinterpret_cast<char*>(&header);
    std::size_t have = 0;
    while (have < sizeof header) {
        alignas(cmsghdr) char ancillary[CMSG_SPACE(sizeof(int) * 3)];
        iovec part{into + have, sizeof header - have};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = ancillary;
        message.msg_controllen = sizeof ancillary;
        // MSG_CMSG_CLOEXEC marks received descriptors close-on-exec at once, so none survives an
        // exec unless it is duplicated.
        const ssize_t got = ::recvmsg(control, &message, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        // For each rights message, the first three descriptors replace any set received earlier,
        // which is closed. Slots left unfilled stay -1, and the check at the end rejects them.
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
            const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            std::array<int, 3> received{-1, -1, -1};
            std::memcpy(received.data(), CMSG_DATA(c), sizeof(int) * std::min<std::size_t>(count, 3));
            close_all(fds);
            fds = received;
        }
        have += static_cast<std::size_t>(got);
    }
    // body_bytes is bounded before the allocation, so a corrupt header cannot make the service
    // allocate more than 64 MiB.
    if (header.magic != request_magic || header.body_bytes > max_request_bytes) return false;
    std::string body(header.body_bytes, '\0');
    if (!read_all(control, body.data(), body.size())) return false;

    std::size_t at = 0;
    // Each call takes the text up to the next NUL and steps past it, returning false when no NUL
    // remains. For example, "/w\0/p\0a\0" with argument_count 2 fails on the second argument.
    auto next = [&](std::string& into_text) {
        const auto end = body.find('\0', at);
        if (end == std::string::npos) return false;
        into_text.assign(body, at, end - at);
        at = end + 1;
        return true;
    };
    if (!next(request.working_dir) || !next(request.program)) return false;
    request.arguments.assign(header.argument_count, {});
    for (std::string& argument : request.arguments)
        if (!next(argument)) return false;
    request.environment.assign(header.environment_count, {});
    for (std::string& variable : request.environment)
        if (!next(variable)) return false;
    // A request lacking any of the three descriptors counts as nonsense and ends the service.
    return fds[0] >= 0 && fds[1] >= 0 && fds[2] >= 0;
}

// A watchdog that was killed from outside leaves its tool to the service, the nearest subreaper.
// Nothing else would ever end it, so the service ends it and whatever it started.
void end_strays(const std::unordered_set<pid_t>& watchdogs) {
    // Any child of the service that is not a known watchdog was reparented here. The strays killed
    // now are reaped on the SIGCHLD their deaths raise, in a later pass of serve's loop.
    for (int child : children_of(static_cast<int>(::getpid()))) {
        if (watchdogs.contains(child)) continue;
        for (int pid : descendants_of(child)) ::kill(pid, SIGKILL);
        ::kill(child, SIGKILL);
    }
}

// The service is a fork of the launcher: it drops the launcher's signal handlers, descriptors,
// terminal and current folder, so that it holds nothing the launcher or the user may need.
[[noreturn]] void serve(int control) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    ::prctl(PR_SET_NAME, "palmshore-spawn");
    // Calls that fail, such as those for SIGKILL and SIGSTOP, leave those signals as they are.
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) ::signal(signal_number, SIG_DFL);
    ::signal(SIGPIPE, SIG_IGN);
    [[maybe_unused]] int ignored = ::chdir("/");

    // Moved to 10 or above first, so the dup2 calls onto 0 to 2 below cannot overwrite it if it is
    // one of them.
    control = ::fcntl(control, F_DUPFD_CLOEXEC, 10);
    const int null_device = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // The result is 0 to 2 as the null device, 3 as the control socket, and everything from 4 up
    // closed, including the null device's own descriptor and the moved copy of control.
    for (int standard = 0; standard < 3; ++standard) ::dup2(null_device, standard);
    ::dup2(control, 3);
    ::close_range(4, ~0U, 0);
    // dup2 clears close-on-exec on descriptor 3, so the fcntl below sets it again.
    control = 3;
    ::fcntl(control, F_SETFD, FD_CLOEXEC);

    // SIGCHLD is blocked and read through signalfd, so a child's end wakes the same poll that
    // waits for requests.
    sigset_t child_ended;
    sigemptyset(&child_ended);
    sigaddset(&child_ended, SIGCHLD);
    ::sigprocmask(SIG_SETMASK, &child_ended, nullptr);
    const int signals = ::signalfd(-1, &child_ended, SFD_CLOEXEC | SFD_NONBLOCK);

    std::unordered_set<pid_t> watchdogs;
    for (;;) {
        // Waits with no timeout; a poll error other than EINTR ends the loop and, with it,
        // everything below the service.
        pollfd watch[2] = {{control, POLLIN, 0}, {signals, POLLIN, 0}};
        if (::poll(watch, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (watch[1].revents != 0) {
            signalfd_siginfo info;
            // Drains every queued record, since several children ending together may leave one
            // record or many; the waitpid loop reaps them all either way.
            while (::read(signals, &info, sizeof info) > 0) {
            }
            int status = 0;
            pid_t ended;
            while ((ended = ::waitpid(-1, &status, WNOHANG)) > 0) watchdogs.erase(ended);
            end_strays(watchdogs);
        }
        // Only a SIGCHLD woke the poll; there is no request to read.
        if (watch[0].revents == 0) continue;
        SpawnRequest request;
        std::array<int, 3> fds{-1, -1, -1};
        if (!receive_request(control, request, fds)) {
            close_all(fds);
            break;
        }
        // The child runs the watchdog with the request and descriptors, and the parent only
        // records its pid.
        const pid_t watchdog = ::fork();
        if (watchdog == 0) {
            ::close(signals);
            run_watchdog(request, fds[0], fds[1], fds[2]);
        }
        if (watchdog > 0) watchdogs.insert(watchdog);
        if (watchdog < 0) {
            // The lifeline closes without a report; the launcher tells the user it could not start.
            WatchdogReport report{WatchdogReport::ExecFailed, errno};
            [[maybe_unused]] ssize_t sent = ::send(fds[2], &report, sizeof report, MSG_NOSIGNAL);
        }
        // The service's copies are closed in every case, so only the watchdog holds the tool's
        // pipes and the lifeline.
        close_all(fds);
    }
    // The launcher is gone: nothing it started may outlive it.
    end_all_descendants([](int, int) {});
    ::_exit(0);
}

}  // namespace

// A failure here is dropped; send_spawn_request starts the service again and returns the error
// then.
void start_spawn_service() {
    ServiceHandle& handle = service();
    std::lock_guard lock(handle.mutex);
    if (handle.control < 0) (void)start_locked(handle);
}

// The body is packed before the lock is taken, so the lock is held only while sending. For
// example, working_dir "/w", program "/p" and arguments {"p", "-v"} give "/w\0/p\0p\0-v\0", which
// is 11 bytes with argument_count 2.
std::error_code send_spawn_request(const SpawnRequest& request, int output_fd, int errors_fd, int lifeline_fd) {
    RequestHeader header;
    header.argument_count = static_cast<std::uint32_t>(request.arguments.size());
    header.environment_count = static_cast<std::uint32_t>(request.environment.size());
    std::string body;
    for (const std::string* text : {&request.working_dir, &request.program}) body.append(*text).push_back('\0');
    for (const std::string& argument : request.arguments) body.append(argument).push_back('\0');
    for (const std::string& variable : request.environment) body.append(variable).push_back('\0');
    // Checked before the narrowing cast, so body_bytes cannot wrap.
    if (body.size() > max_request_bytes) return std::make_error_code(std::errc::argument_list_too_long);
    header.body_bytes = static_cast<std::uint32_t>(body.size());

    const std::array<int, 3> fds{output_fd, errors_fd, lifeline_fd};
    ServiceHandle& handle = service();
    std::lock_guard lock(handle.mutex);
    // At most two sends are made. After the first failure the handle is forgotten, and the next
    // pass starts a new service and sends again. A second failure is returned.
    for (int attempt = 0;; ++attempt) {
        if (handle.control < 0)
            if (auto error = start_locked(handle)) return error;
        std::error_code error = send_locked(handle, header, body, fds);
        if (!error) return {};
        // A service that died (killed from outside) is replaced once.
        forget_locked(handle);
        if (attempt > 0) return error;
    }
}

}  // namespace palmshore::platform::posix
