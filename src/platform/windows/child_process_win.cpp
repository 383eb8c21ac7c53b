// Windows side of platform/child_process.h: CreateProcessW without a console window, two
// anonymous pipes, a job of the child's own nested in the launcher's, and taskkill for the tree.
#include "platform/child_process.h"

#include <windows.h>

#include <algorithm>
#include <map>

#include "platform/windows/win_process.h"
#include "platform/windows/win_text.h"

namespace palmshore::platform {
namespace {

using windows::Handle;
using windows::last_error;

// taskkill is given a bounded wait: a hung taskkill must not hang the cancel with it.
constexpr DWORD taskkill_wait_ms = 30'000;

struct NameLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const {
        return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
               CSTR_LESS_THAN;
    }
};

// The launcher's environment with the command's changes, as a sorted block for CreateProcessW.
// Nothing when the command changes nothing: the child then inherits the launcher's own.
std::optional<std::wstring> environment_block(const ChildCommand& command, std::wstring& path_value) {
    std::map<std::wstring, std::wstring, NameLess> variables;
    std::vector<std::wstring> hidden;  // "=C:=C:\..." entries: the per-drive current folders
    if (LPWCH strings = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
            std::wstring_view text(entry);
            const auto equals = text.find(L'=', 1);
            if (text.front() == L'=' || equals == std::wstring_view::npos) hidden.emplace_back(text);
            else variables[std::wstring(text.substr(0, equals))] = std::wstring(text.substr(equals + 1));
        }
        FreeEnvironmentStringsW(strings);
    }
    for (const auto& [name, value] : command.environment) {
        if (value) variables[windows::widen(name)] = windows::widen(*value);
        else variables.erase(windows::widen(name));
    }
    if (auto path = variables.find(L"PATH"); path != variables.end()) path_value = path->second;
    if (command.environment.empty()) return std::nullopt;
    std::wstring block;
    for (const std::wstring& entry : hidden) block.append(entry).push_back(L'\0');
    for (const auto& [name, value] : variables) block.append(name).append(L"=").append(value).push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

std::expected<std::wstring, std::error_code> application_name(const std::filesystem::path& program,
                                                              const std::wstring& path_value) {
    const std::wstring text = program.wstring();
    if (text.find_first_of(L"\\/:") != std::wstring::npos) return text;
    if (auto found = windows::find_program(text, path_value)) return *found;
    return std::unexpected(std::error_code(ERROR_FILE_NOT_FOUND, std::system_category()));
}

// Terminates whatever the child left running once the child itself has ended: a build server
// holding the pipes would otherwise keep the runner waiting for their end.
void CALLBACK end_leftovers(PVOID job, BOOLEAN) { TerminateJobObject(static_cast<HANDLE>(job), 1); }

}  // namespace

struct ChildProcess::Impl {
    Handle process;
    DWORD id = 0;
    Handle job;
    HANDLE wait = nullptr;
    PipeReader output;
    PipeReader errors;
    std::optional<std::int32_t> exit_code;

    ~Impl() {
        if (wait != nullptr) UnregisterWaitEx(wait, INVALID_HANDLE_VALUE);
        // The job is kill-on-close: closing it ends whatever of the tree still runs.
        job.reset();
    }
};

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
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
}

std::expected<std::size_t, std::error_code> PipeReader::read(std::span<char> buffer) {
    if (handle_ == -1) return 0;
    for (;;) {
        DWORD got = 0;
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
        if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer.data(), size, &got, nullptr)) {
            if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
            return std::unexpected(last_error());
        }
        // A zero-byte write arrives as a zero-byte read; only a broken pipe is the end.
        if (got > 0) return got;
    }
}

ChildProcess::ChildProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;
ChildProcess::~ChildProcess() = default;

std::expected<ChildProcess, StartError> ChildProcess::start(const ChildCommand& command) {
    std::wstring path_value;
    auto environment = environment_block(command, path_value);
    auto application = application_name(command.program, path_value);
    if (!application) return std::unexpected(StartError{application.error()});
    const std::wstring working_dir = command.working_dir.wstring();
    if (!working_dir.empty()) {
        const DWORD attributes = GetFileAttributesW(working_dir.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected(StartError{last_error(), true});
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return std::unexpected(StartError{std::error_code(ERROR_DIRECTORY, std::system_category()), true});
    }
    std::wstring command_line;
    windows::append_quoted(command_line, command.program.wstring());
    for (const std::string& argument : command.arguments) {
        command_line += L' ';
        windows::append_quoted(command_line, windows::widen(argument));
    }

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) return std::unexpected(StartError{last_error()});
    Handle output_read(read_end), output_write(write_end);
    if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) return std::unexpected(StartError{last_error()});
    Handle errors_read(read_end), errors_write(write_end);
    SetHandleInformation(output_read.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errors_read.get(), HANDLE_FLAG_INHERIT, 0);
    Handle null_device = windows::open_null_device();
    if (!null_device) return std::unexpected(StartError{last_error()});

    HANDLE inherited[] = {null_device.get(), output_write.get(), errors_write.get()};
    windows::InheritList inherit;
    if (!inherit.set(inherited, 3)) return std::unexpected(StartError{last_error()});
    STARTUPINFOEXW startup =
        windows::startup_with_handles(null_device.get(), output_write.get(), errors_write.get(), inherit);

    // Suspended until it is in its job, so that nothing it starts can escape the job.
    const DWORD flags = windows::creation_flags(windows::ChildKind::build_tool);
    PROCESS_INFORMATION created{};
    if (!CreateProcessW(application->c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                        environment ? environment->data() : nullptr, working_dir.empty() ? nullptr : working_dir.c_str(),
                        &startup.StartupInfo, &created)) {
        const DWORD error = GetLastError();
        return std::unexpected(StartError{std::error_code(static_cast<int>(error), std::system_category()),
                                          error == ERROR_DIRECTORY});
    }
    auto impl = std::make_unique<Impl>();
    impl->process.reset(created.hProcess);
    Handle thread(created.hThread);
    impl->id = created.dwProcessId;

    // A failure here only costs the ending of leftovers; the launcher's job still holds the child.
    impl->job = windows::create_child_job();
    if (impl->job && !AssignProcessToJobObject(impl->job.get(), impl->process.get())) impl->job.reset();
    ResumeThread(thread.get());
    if (impl->job)
        RegisterWaitForSingleObject(&impl->wait, impl->process.get(), end_leftovers, impl->job.get(), INFINITE,
                                    WT_EXECUTEONLYONCE);
    // Only the child may hold the writing ends now, so the pipes end when the child is done.
    output_write.reset();
    errors_write.reset();
    impl->output = PipeReader(reinterpret_cast<std::intptr_t>(output_read.release()));
    impl->errors = PipeReader(reinterpret_cast<std::intptr_t>(errors_read.release()));
    return ChildProcess(std::move(impl));
}

PipeReader ChildProcess::take_output() { return std::move(impl_->output); }
PipeReader ChildProcess::take_errors() { return std::move(impl_->errors); }

std::expected<std::optional<std::int32_t>, std::error_code> ChildProcess::wait_for(std::chrono::milliseconds limit) {
    Impl& child = *impl_;
    if (child.exit_code) return child.exit_code;
    const DWORD waited = WaitForSingleObject(child.process.get(), static_cast<DWORD>(std::max<long long>(0, limit.count())));
    if (waited == WAIT_TIMEOUT) return std::nullopt;
    if (waited != WAIT_OBJECT_0) return std::unexpected(last_error());
    DWORD code = 0;
    if (!GetExitCodeProcess(child.process.get(), &code)) return std::unexpected(last_error());
    // 0xC0000005 reads as -1073741819, as Windows tools print it.
    child.exit_code = static_cast<std::int32_t>(code);
    return child.exit_code;
}

std::error_code kill_process_tree(ChildProcess& child) {
    if (!child.impl_) return {};
    ChildProcess::Impl& impl = *child.impl_;

    // taskkill from the system folder, never one that happens to lie in the current folder.
    const std::wstring program = windows::system_folder() + L"\\taskkill.exe";
    std::wstring command_line = L"taskkill /T /F /PID " + std::to_wstring(impl.id);
    Handle null_device = windows::open_null_device();
    HANDLE inherited[] = {null_device.get()};
    windows::InheritList inherit;
    if (null_device && inherit.set(inherited, 1)) {
        STARTUPINFOEXW startup =
            windows::startup_with_handles(null_device.get(), null_device.get(), null_device.get(), inherit);
        PROCESS_INFORMATION created{};
        if (CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                           windows::creation_flags(windows::ChildKind::taskkill), nullptr, nullptr, &startup.StartupInfo,
                           &created)) {
            Handle process(created.hProcess), thread(created.hThread);
            WaitForSingleObject(process.get(), taskkill_wait_ms);
        }
    }

    std::error_code result;
    if (!TerminateProcess(impl.process.get(), 1)) {
        const DWORD error = GetLastError();
        DWORD code = 0;
        // Access is denied once the process has ended; that counts as done as long as it can be asked.
        if (error != ERROR_ACCESS_DENIED || !GetExitCodeProcess(impl.process.get(), &code))
            result = std::error_code(static_cast<int>(error), std::system_category());
    }
    // taskkill finds descendants by their parent's id, so it misses those whose parent has already
    // ended; the child's job holds them all.
    if (impl.job) TerminateJobObject(impl.job.get(), 1);
    return result;
}

}  // namespace palmshore::platform
