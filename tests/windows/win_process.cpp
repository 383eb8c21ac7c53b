/*
 * Starts child programs for the tests with CreateProcessW and keeps their handles. The command
 * line uses the launcher's own quoting, and the environment is the test's own with changes laid
 * over it. Standard output and error go to two files in a folder, or to NUL, and standard input
 * reads from NUL. Process owns the handle and ends a child that is still running when it is
 * destroyed. run_process wraps a Process in a TempFolder and reads the files only after the child
 * has ended. The polling helpers watch for pid files and process exits.
 */
#include "win_process.h"

#include "platform/windows/win_process.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace palmshore::testing {
namespace fs = std::filesystem;

namespace {

// Quoted as the launcher quotes its own children's arguments.
void append_argument(std::wstring& line, const std::wstring& argument) {
    // The program name goes in first, so only later arguments get a separating space.
    if (!line.empty()) line += L' ';
    platform::windows::append_quoted(line, argument);
}

std::wstring upper(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(towupper(c));
    return text;
}

// The test's environment with `changes` applied; Windows compares names without case.
std::wstring environment_block(const std::map<std::wstring, std::wstring>& changes) {
    // Keys are upper-cased so that "Path" from the test and "PATH" in the changes land on one
    // entry rather than both going into the block; the map also hands the entries out sorted by
    // name.
    std::map<std::wstring, std::wstring> variables;  // upper-case name -> "Name=value"
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* at = block; *at != L'\0'; at += wcslen(at) + 1) {
        std::wstring entry = at;
        // Searching from index 1 keeps entries whose name starts with '=': "=C:=C:\work" finds its
        // '=' at 3, so its name is "=C:".
        std::size_t equals = entry.find(L'=', 1);
        if (equals == std::wstring::npos) continue;
        variables[upper(entry.substr(0, equals))] = entry;
    }
    FreeEnvironmentStringsW(block);
    // A change replaces any inherited entry under the same upper-case name, and the spelling given
    // in `changes` is the one kept.
    for (const auto& [name, value] : changes) variables[upper(name)] = name + L"=" + value;
    std::wstring result;
    for (const auto& [name, entry] : variables) {
        result += entry;
        result += L'\0';
    }
    // Each entry already ends in a null; this extra null ends the whole block.
    result += L'\0';
    return result;
}

HANDLE inheritable_file(const fs::path& path) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // An empty path opens NUL, so the output is thrown away. CREATE_ALWAYS truncates a file left
    // from an earlier run, and the sharing flags let the test read the file while the child still
    // writes it.
    HANDLE file = CreateFileW(path.empty() ? L"NUL" : path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "output file");
    return file;
}

}  // namespace

Process::Process(const fs::path& program, const std::vector<std::wstring>& arguments, const ProcessOptions& options) {
    std::wstring line;
    append_argument(line, program.wstring());
    for (const std::wstring& argument : arguments) append_argument(line, argument);
    std::wstring environment = environment_block(options.env);

    const bool capture = !options.output_folder.empty();
    HANDLE out = inheritable_file(capture ? options.output_folder / "stdout.txt" : fs::path());
    HANDLE err = inheritable_file(capture ? options.output_folder / "stderr.txt" : fs::path());
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // A child that reads its standard input gets end of file at once.
    HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info{};
    // bInheritHandles TRUE is what lets the three inheritable handles reach the child.
    // CREATE_UNICODE_ENVIRONMENT is needed because the block is wchar_t. line.data() passes a
    // writable buffer, which CreateProcessW requires.
    BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                  environment.data(), nullptr, &startup, &info);
    // The error is taken before the CloseHandle calls, which could otherwise change the last
    // error.
    DWORD error = GetLastError();
    // The parent's copies are closed whether or not the start worked, because the child holds its
    // own inherited copies.
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    if (!started) throw std::system_error(static_cast<int>(error), std::system_category(), "start " + program.string());
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    id_ = info.dwProcessId;
}

Process::~Process() {
    if (process_ == nullptr) return;
    // A zero wait that times out means the child is still running. It is ended with exit code 1,
    // so a test that failed early leaves no process behind.
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 1);
    CloseHandle(process_);
}

long Process::wait(std::chrono::milliseconds timeout) {
    // Any result other than signalled, such as a timeout or a failed wait, gives -1.
    if (WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return static_cast<long>(code);
}

void Process::kill() {
    TerminateProcess(process_, 1);
    // kill returns only once the process has actually ended, so the checks made right after it see
    // the process gone.
    WaitForSingleObject(process_, INFINITE);
}

ProcessRun run_process(const fs::path& program, const std::vector<std::wstring>& arguments,
                       std::map<std::wstring, std::wstring> env, std::chrono::milliseconds timeout) {
    TempFolder output;
    ProcessRun run;
    {
        // The inner scope destroys the Process, and so closes its handle, before the output files
        // are read.
        Process process(program, arguments, {std::move(env), output.path()});
        run.status = process.wait(timeout);
        // A killed child reports -1 here, not the exit code 1 that TerminateProcess gave it.
        if (run.status == -1) process.kill();
    }
    run.out = read_file(output / L"stdout.txt");
    run.err = read_file(output / L"stderr.txt");
    return run;
}

bool process_ends(DWORD id, std::chrono::milliseconds timeout) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    // Any failure to open the process counts as ended, not only a process that no longer exists.
    if (process == nullptr) return true;  // already gone
    bool ended = WaitForSingleObject(process, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

DWORD wait_for_pid_file(const fs::path& file, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The do-while makes at least one check even for a zero timeout. With one check every 50 ms, a
    // 90 s timeout allows about 1800 checks.
    do {
        // The fixture renames the finished file into place; a read that still fails (Wine's
        // server under load) is tried again rather than taken for the answer.
        std::error_code error;
        if (fs::exists(file, error)) {
            try {
                // stoul throws on a file that is empty or not yet numeric. The throw is swallowed
                // and the next poll tries again.
                return static_cast<DWORD>(std::stoul(read_file(file)));
            } catch (const std::exception&) {
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return 0;
}

TempFolder::TempFolder() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // CreateDirectoryW fails on an existing name, so a clash just tries another random name,
        // up to 100 times.
        fs::path candidate = fs::temp_directory_path() / ("palmshore-test-" + std::to_string(random()));
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Attributes are cleared first because remove_all cannot delete read-only files on Windows. If
    // the folder cannot be iterated, the loop yields nothing.
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored))
        SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);  // read-only files would stay
    // Errors are ignored, so the destructor never throws.
    fs::remove_all(path_, ignored);
}

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    // The whole file is copied through its buffer; binary mode keeps "\r\n" as written.
    text << file.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, which also catches a failed open, because writing to a failed
    // stream leaves it failed.
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace palmshore::testing
