// Windows programs started the way the Windows tests need them: extra environment variables,
// standard output and error captured in files (no pipe can fill up and stall a child), and the
// process handle kept so a test can end it the way the task manager does, or wait for it.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace palmshore::testing {

struct ProcessOptions {
    std::map<std::wstring, std::wstring> env;  // set on top of the test's own environment
    std::filesystem::path output_folder;       // where stdout.txt and stderr.txt go; empty: NUL
};

class Process {
public:
    Process(const std::filesystem::path& program, const std::vector<std::wstring>& arguments,
            const ProcessOptions& options = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    HANDLE handle() const { return process_; }
    DWORD id() const { return id_; }
    // The exit code, or -1 when the process is still running after `timeout`.
    long wait(std::chrono::milliseconds timeout);
    void kill();  // TerminateProcess, as the task manager's "End task" does

private:
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
};

struct ProcessRun {
    long status = -1;  // exit code; -1 when it had to be killed
    std::string out;
    std::string err;
};

// Runs a program to its end (killed after `timeout`) and gives what it wrote, line ends as written.
ProcessRun run_process(const std::filesystem::path& program, const std::vector<std::wstring>& arguments,
                       std::map<std::wstring, std::wstring> env = {},
                       std::chrono::milliseconds timeout = std::chrono::minutes(2));

// True when the process with this id has ended within `timeout` (or never existed).
bool process_ends(DWORD id, std::chrono::milliseconds timeout);

// The process id written into `file` by a fixture, once the file exists; 0 after `timeout`.
DWORD wait_for_pid_file(const std::filesystem::path& file, std::chrono::milliseconds timeout);

// A fresh folder below the system's temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::wstring& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

}  // namespace palmshore::testing
