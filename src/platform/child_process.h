// A build tool started as a child of the launcher, with its output in two pipes, and the
// process-tree kill that ends it together with everything it started.
//
// Calling sequence: start(), take the two pipe readers (each is read to its end on its own
// thread), wait_for() until the exit code is there, kill_process_tree() to stop it early.
// Dropping a ChildProcess that still runs ends its whole tree; no handle, zombie or helper
// process outlives it.
//
// The child and its descendants end with the launcher, however the launcher ends:
// - Windows: the launcher's kill-on-close job (platform/job.h) holds every child; each child also
//   gets a job of its own, nested in it, so that what it leaves running ends with it.
// - POSIX: each child runs below a small watchdog process, a child subreaper in a process group of
//   its own. Every descendant stays below the watchdog whatever group or session it moves to, and
//   the watchdog ends all of them when the launcher asks, when the child itself ends, or when its
//   socket from the launcher closes because the launcher died (even by SIGKILL).
//
// Errors are the system's own; the caller builds the message.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <system_error>

#include "platform/child_command.h"

namespace palmshore::platform {

// The reading end of one of a child's output pipes.
class PipeReader {
public:
    PipeReader() = default;
    explicit PipeReader(std::intptr_t handle) : handle_(handle) {}
    PipeReader(PipeReader&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
    PipeReader& operator=(PipeReader&& other) noexcept;
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;
    ~PipeReader();

    // Waits for output and reads what is there, at most buffer.size() bytes. 0: the output has
    // ended (the child and everything that inherited the pipe have closed it).
    std::expected<std::size_t, std::error_code> read(std::span<char> buffer);

private:
    void close();
    std::intptr_t handle_ = -1;
};

struct StartError {
    std::error_code reason;
    // The working folder could not be used; the program itself may be fine.
    bool in_working_dir = false;
};

class ChildProcess {
public:
    // Starts `command` with standard input from the null device, standard output and standard
    // error each into a new pipe, no console window, and no other handle of the launcher. A bare
    // program name is looked up on the PATH the child gets.
    static std::expected<ChildProcess, StartError> start(const ChildCommand& command);

    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;
    ~ChildProcess();

    // Each may be taken once; later calls give an empty reader that reads nothing.
    PipeReader take_output();
    PipeReader take_errors();

    // Waits up to `limit` for the child to end. Its exit code once it has ended, as a signed
    // 32-bit number (on POSIX a death by signal N is 128 + N, as shells report it); nothing while
    // it still runs.
    std::expected<std::optional<std::int32_t>, std::error_code> wait_for(std::chrono::milliseconds limit);

    struct Impl;

private:
    explicit ChildProcess(std::unique_ptr<Impl> impl);
    friend std::error_code kill_process_tree(ChildProcess& child);
    std::unique_ptr<Impl> impl_;
};

// Ends the child and every process it started, also those that left its process group or
// session (Ninja puts each compiler in a group of its own). Returns once the kill is under way;
// the child's pipes close as its processes end. A child that has already ended is success.
std::error_code kill_process_tree(ChildProcess& child);

}  // namespace palmshore::platform
