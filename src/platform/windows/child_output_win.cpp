// Windows side of platform/child_output.h: CreateProcessW with CREATE_NO_WINDOW, standard output
// through an anonymous pipe and the error stream into NUL, the child in a job of its own.
#include "platform/child_output.h"
#include "platform/windows/win_process.h"

#include <windows.h>

#include <algorithm>

#include "platform/windows/win_text.h"

namespace palmshore::platform {
namespace {

using Clock = std::chrono::steady_clock;
using windows::Handle;

}  // namespace

std::expected<std::string, std::error_code> run_for_output(const std::filesystem::path& program,
                                                           std::span<const std::string> arguments,
                                                           const OutputLimits& limits) {
    const auto deadline = Clock::now() + limits.time_limit;
    std::wstring command_line;
    windows::append_quoted(command_line, program.native());
    for (const std::string& argument : arguments) {
        command_line += L' ';
        windows::append_quoted(command_line, windows::widen(argument));
    }

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) return std::unexpected(windows::last_error());
    Handle out_read(read_end), out_write(write_end);
    SetHandleInformation(out_read.get(), HANDLE_FLAG_INHERIT, 0);
    Handle null_device = windows::open_null_device();
    if (!null_device) return std::unexpected(windows::last_error());

    HANDLE inherited[] = {out_write.get(), null_device.get()};
    windows::InheritList inherit;
    if (!inherit.set(inherited, 2)) return std::unexpected(windows::last_error());
    STARTUPINFOEXW startup =
        windows::startup_with_handles(null_device.get(), out_write.get(), null_device.get(), inherit);

    // Suspended until it is in its job, so that a program that outlives the time limit is ended
    // with everything it started, not only itself.
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        windows::creation_flags(windows::ChildKind::build_tool),
                        nullptr, nullptr, &startup.StartupInfo, &process))
        return std::unexpected(windows::last_error());
    Handle process_handle(process.hProcess), thread_handle(process.hThread);
    // Closing the job ends whatever of the tree still runs; without a job only the child can be.
    Handle job = windows::create_child_job();
    if (job && !AssignProcessToJobObject(job.get(), process_handle.get())) job.reset();
    ResumeThread(thread_handle.get());
    auto end_tree = [&] {
        if (job) TerminateJobObject(job.get(), 1);
        TerminateProcess(process_handle.get(), 1);
    };
    // Only the child may hold the write end now, so the pipe breaks when the child is done with it.
    out_write.reset();
    null_device.reset();

    // Polling keeps the deadline without a second thread: the listing is small and quick.
    std::string output;
    bool ended = false;
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(out_read.get(), nullptr, 0, nullptr, &available, nullptr)) break;  // broken: all written
        if (available > 0) {
            char buffer[16384];
            DWORD got = 0;
            if (!ReadFile(out_read.get(), buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr)) break;
            std::size_t room = limits.max_bytes - std::min(limits.max_bytes, output.size());
            output.append(buffer, std::min<std::size_t>(got, room));
            continue;
        }
        // A child that has ended has flushed everything; a helper it left behind does not count.
        if (ended) break;
        if (Clock::now() >= deadline) {
            end_tree();
            return std::unexpected(std::make_error_code(std::errc::timed_out));
        }
        ended = WaitForSingleObject(process_handle.get(), 10) == WAIT_OBJECT_0;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    DWORD wait = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
    if (WaitForSingleObject(process_handle.get(), wait) != WAIT_OBJECT_0) {
        end_tree();
        return std::unexpected(std::make_error_code(std::errc::timed_out));
    }
    return output;
}

}  // namespace palmshore::platform
