// Windows side of platform/child_output.h: CreateProcessW with CREATE_NO_WINDOW, standard output
// through an anonymous pipe and the error stream into NUL.
#include "platform/child_output.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/windows/win_text.h"

namespace palmshore::platform {
namespace {

using Clock = std::chrono::steady_clock;

struct Handle {
    HANDLE value = nullptr;
    Handle() = default;
    explicit Handle(HANDLE handle) : value(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    void reset() {
        if (value != nullptr) CloseHandle(value);
        value = nullptr;
    }
};

// One argument quoted so that CommandLineToArgvW and the C runtime read it back unchanged.
void append_quoted(std::wstring& line, const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
        else line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// A handle list for the new process, so that it inherits only the three handles meant for it
// and not the handles that other threads of the launcher are handing to their own children.
class InheritList {
public:
    bool set(HANDLE* handles, std::size_t count) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        buffer_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return false;
        initialized_ = true;
        return UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                         count * sizeof(HANDLE), nullptr, nullptr);
    }
    LPPROC_THREAD_ATTRIBUTE_LIST get() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data()); }
    ~InheritList() {
        if (initialized_) DeleteProcThreadAttributeList(get());
    }

private:
    std::vector<unsigned char> buffer_;
    bool initialized_ = false;
};

}  // namespace

std::expected<std::string, std::error_code> run_for_output(const std::filesystem::path& program,
                                                           std::span<const std::string> arguments,
                                                           const OutputLimits& limits) {
    const auto deadline = Clock::now() + limits.time_limit;
    std::wstring command_line;
    append_quoted(command_line, program.native());
    for (const std::string& argument : arguments) {
        command_line += L' ';
        append_quoted(command_line, windows::widen(argument));
    }

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) return std::unexpected(windows::last_error());
    Handle out_read(read_end), out_write(write_end);
    SetHandleInformation(out_read.value, HANDLE_FLAG_INHERIT, 0);
    Handle null_device(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inheritable, OPEN_EXISTING, 0, nullptr));
    if (null_device.value == nullptr) return std::unexpected(windows::last_error());

    HANDLE inherited[] = {out_write.value, null_device.value};
    InheritList inherit;
    if (!inherit.set(inherited, 2)) return std::unexpected(windows::last_error());
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = null_device.value;
    startup.StartupInfo.hStdOutput = out_write.value;
    startup.StartupInfo.hStdError = null_device.value;
    startup.lpAttributeList = inherit.get();

    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, nullptr,
                        nullptr, &startup.StartupInfo, &process))
        return std::unexpected(windows::last_error());
    Handle process_handle(process.hProcess), thread_handle(process.hThread);
    // Only the child may hold the write end now, so the pipe breaks when the child is done with it.
    out_write.reset();
    null_device.reset();

    // Polling keeps the deadline without a second thread: the listing is small and quick.
    std::string output;
    bool ended = false;
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(out_read.value, nullptr, 0, nullptr, &available, nullptr)) break;  // broken: all written
        if (available > 0) {
            char buffer[16384];
            DWORD got = 0;
            if (!ReadFile(out_read.value, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr)) break;
            std::size_t room = limits.max_bytes - std::min(limits.max_bytes, output.size());
            output.append(buffer, std::min<std::size_t>(got, room));
            continue;
        }
        // A child that has ended has flushed everything; a helper it left behind does not count.
        if (ended) break;
        if (Clock::now() >= deadline) {
            TerminateProcess(process_handle.value, 1);
            return std::unexpected(std::make_error_code(std::errc::timed_out));
        }
        ended = WaitForSingleObject(process_handle.value, 10) == WAIT_OBJECT_0;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    DWORD wait = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
    if (WaitForSingleObject(process_handle.value, wait) != WAIT_OBJECT_0) {
        TerminateProcess(process_handle.value, 1);
        return std::unexpected(std::make_error_code(std::errc::timed_out));
    }
    return output;
}

}  // namespace palmshore::platform
