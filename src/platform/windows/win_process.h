// Windows side only: what starting processes needs in more than one file.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace palmshore::platform::windows {

// Closes the handle when it goes; null and INVALID_HANDLE_VALUE both mean none.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : value_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(Handle&& other) noexcept : value_(other.release()) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }

    HANDLE get() const { return value_; }
    explicit operator bool() const { return value_ != nullptr; }
    HANDLE release() {
        HANDLE handle = value_;
        value_ = nullptr;
        return handle;
    }
    void reset(HANDLE handle = nullptr) {
        if (value_ != nullptr) CloseHandle(value_);
        value_ = handle;
    }

private:
    HANDLE value_ = nullptr;
};

// Appends one argument so that CommandLineToArgvW and the C runtime read it back unchanged.
// `always` quotes it even when it has no blank, as a path shown to the user should be.
void append_quoted(std::wstring& line, std::wstring_view argument, bool always = false);

// The folders of a PATH value: split at ";" except inside double quotes, which are dropped.
// Empty and relative entries (".", "bin", "\tools") are skipped: Windows would take them from
// the current folder, and a program lying there must never run in the launcher's name.
std::vector<std::wstring> split_path_list(std::wstring_view value);

// The name under which a program is looked for on the PATH: `name` with ".exe" added unless it
// ends so. Only .exe files are taken: an extension-less file earlier on the PATH (npm's shell
// shims) is no program CreateProcessW can start, and would fail with ERROR_BAD_EXE_FORMAT.
std::wstring program_file_name(std::wstring_view name);

// The full path of a program named without a folder, looked up in `path_list`; nothing when
// none of the folders has it.
std::optional<std::wstring> find_program(std::wstring_view name, std::wstring_view path_list);

// The kinds of program the launcher starts, each created its own way.
enum class ChildKind {
    // A build tool, or a helper run for its output (dotnet --list-runtimes): no console window;
    // suspended until it is in its job, so nothing it starts escapes the job; the launcher's
    // error mode inherited, so no "no disk in the drive" box waits for a click nobody sees.
    build_tool,
    // taskkill, ending a cancelled tool's tree: no console window.
    taskkill,
    // The game: the system's default error mode, so its crashes are reported as usual; outside
    // the launcher's job, so it outlives the launcher (see create_outside_job).
    game,
};

// The process creation flags for `kind`.
DWORD creation_flags(ChildKind kind);

// CreateProcessW for a program that must outlive the launcher: first outside the launcher's
// kill-on-close job (CREATE_BREAKAWAY_FROM_JOB); once more inside it only when that was refused
// with ERROR_ACCESS_DENIED, which is how a job that allows no breakaway (one that started the
// launcher) answers. Any other failure is reported as it is: started inside the job, the program
// would die with the launcher. The program gets the system's default error mode, not the
// launcher's, so that a crash of the game is reported as usual. `flags` are added to these.
bool create_outside_job(const std::wstring& application, std::wstring command_line, DWORD flags,
                        const wchar_t* working_dir, STARTUPINFOW& startup, PROCESS_INFORMATION& created);

// The system folder (C:\Windows\System32) as the system reports it, never from SystemRoot or the
// PATH, which any parent process can set; its usual place when the system cannot tell.
std::wstring system_folder();

// A job for one child and all it starts, nested in the launcher's: kill-on-close, so closing the
// handle ends whatever of the tree still runs, and with JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION,
// so a build tool that crashes ends at once instead of waiting behind a crash box that nobody
// sees. None when the system refuses one.
Handle create_child_job();

// The null device opened for reading and writing, inheritable, for a child's standard handles.
Handle open_null_device();

// A list of the handles a new process may inherit, so that it gets only its own three and not
// those that other threads of the launcher are handing to their own children.
class InheritList {
public:
    InheritList() = default;
    InheritList(const InheritList&) = delete;
    InheritList& operator=(const InheritList&) = delete;
    ~InheritList();
    bool set(HANDLE* handles, std::size_t count);
    LPPROC_THREAD_ATTRIBUTE_LIST get();

private:
    std::vector<unsigned char> buffer_;
    bool initialized_ = false;
};

// Startup information that gives a new process `input`, `output` and `errors` as its standard
// handles and lets it inherit only the handles in `inherit`.
STARTUPINFOEXW startup_with_handles(HANDLE input, HANDLE output, HANDLE errors, InheritList& inherit);

}  // namespace palmshore::platform::windows
