// PalmshoreLauncher.com: the launcher's console twin, which cmd and PowerShell wait for.
//
// The launcher is a window program, so an interactive cmd or PowerShell starts it and shows the
// prompt again at once: `install`'s progress would run into the next command, and %ERRORLEVEL% /
// $LASTEXITCODE would never hold its status. cmd and PowerShell try "name.com" before
// "name.exe", so this console program, lying beside the launcher, is what `PalmshoreLauncher
// help` starts. It starts PalmshoreLauncher.exe from its own folder with the same arguments and
// its own standard handles, waits for it and exits with its status.
//
// It knows nothing of the launcher's version and uses none of its code: the self-update replaces
// only the exe, and this twin must go on working with whatever exe the update put there.
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/windows/console_twin_line.h"

namespace {

void write_error(std::wstring_view text) {
    // The error stream may be a console (UTF-16) or a file or pipe (UTF-8, as the launcher writes).
    HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
    if (errors == nullptr || errors == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0, written = 0;
    if (GetConsoleMode(errors, &mode)) {
        WriteConsoleW(errors, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    if (size <= 0) return;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    WriteFile(errors, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::wstring system_message(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 ? std::wstring(buffer, length) : L"error " + std::to_wstring(error);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    return text;
}

// The path of this program, however long.
std::wstring own_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 0x8000) return {};
        path.resize(path.size() * 2);
    }
}

// The child gets our standard handles as its own. A handle that the child is to use must be
// inheritable; ours are whatever our parent made them.
void make_inheritable(HANDLE handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
}

}  // namespace

int main() {
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Ctrl+C reaches every program on the console, the launcher included, which ends by it; the
    // twin stays to hand on the launcher's status.
    SetConsoleCtrlHandler(nullptr, TRUE);

    const std::wstring launcher = palmshore::platform::windows::twin_target(own_path());
    std::wstring line = palmshore::platform::windows::twin_command_line(launcher, GetCommandLineW());

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) make_inheritable(handle);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(launcher.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &started)) {
        const DWORD error = GetLastError();
        write_error(L"error: Cannot start " + launcher + L": " + system_message(error) + L"\n");
        return 1;
    }
    CloseHandle(started.hThread);
    DWORD status = 1;
    if (WaitForSingleObject(started.hProcess, INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(started.hProcess, &status)) {
        const DWORD error = GetLastError();
        write_error(L"error: " + launcher + L": " + system_message(error) + L"\n");
        status = 1;
    }
    CloseHandle(started.hProcess);
    return static_cast<int>(status);
}
