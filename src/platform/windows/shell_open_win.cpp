// Windows side of platform/shell_open.h: Explorer for a folder, url.dll's protocol handler for a
// web address, each started without waiting.
#include "platform/shell_open.h"
#include "platform/windows/win_process.h"

#include <windows.h>

#include "platform/windows/win_text.h"

namespace palmshore::platform {
namespace {

std::error_code start(const std::wstring& program, std::wstring command_line) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The program must outlive the launcher: it leaves the launcher's job.
    if (!windows::create_outside_job(program, std::move(command_line), 0, nullptr, startup, process))
        return windows::last_error();
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
}

std::wstring system_program(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return name;
    return std::wstring(folder, length) + L"\\" + name;
}

std::wstring system32_program(const wchar_t* name) { return windows::system_folder() + L"\\" + name; }

}  // namespace

void open_folder(const std::filesystem::path& folder) {
    // Explorer reads its own command line: a quoted path is one argument, and a path never
    // holds a quote.
    (void)start(system_program(L"explorer.exe"), L"explorer \"" + folder.wstring() + L"\"");
}

void open_web_link(const std::string& address) {
    (void)start(system32_program(L"rundll32.exe"), L"rundll32 url.dll,FileProtocolHandler " + windows::widen(address));
}

std::error_code start_detached(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    std::wstring line;
    windows::append_quoted(line, program.wstring());
    for (const std::string& argument : arguments) {
        line += L' ';
        windows::append_quoted(line, windows::widen(argument));
    }
    return start(program.wstring(), std::move(line));
}

}  // namespace palmshore::platform
