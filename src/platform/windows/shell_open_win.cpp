// Windows side of platform/shell_open.h: Explorer for a folder, url.dll's protocol handler for a
// web address, each started without waiting.
#include "platform/shell_open.h"

#include <windows.h>

#include "platform/windows/win_text.h"

namespace palmshore::platform {
namespace {

std::error_code start(const std::wstring& program, std::wstring command_line) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The program must outlive the launcher: it leaves the launcher's job.
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, CREATE_BREAKAWAY_FROM_JOB,
                        nullptr, nullptr, &startup, &process))
        return windows::last_error();
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
}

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

std::wstring system_program(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return name;
    return std::wstring(folder, length) + L"\\" + name;
}

std::wstring system32_program(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return name;
    return std::wstring(folder, length) + L"\\" + name;
}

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
    append_quoted(line, program.wstring());
    for (const std::string& argument : arguments) {
        line += L' ';
        append_quoted(line, windows::widen(argument));
    }
    return start(program.wstring(), std::move(line));
}

}  // namespace palmshore::platform
