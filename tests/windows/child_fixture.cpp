// A small Windows program that the Windows tests start in place of the launcher's children.
//   child_fixture console                 prints whether it has a console window
//   child_fixture --list-runtimes         as dotnet: with PALMSHORE_FIXTURE_DIR set, starts a
//                                         child of its own, writes dotnet.pid there and never ends;
//                                         otherwise lists one runtime and ends
//   child_fixture wait-forever PIDFILE    writes its process id and never ends
//   child_fixture hold-lock LOCK PIDFILE  holds LOCK as the build lock does, then as wait-forever
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/lock_file.h"

namespace {

// Written aside and renamed, so a test never reads half a number.
void write_pid(const std::wstring& file) {
    std::wstring temporary = file + L".tmp";
    FILE* out = _wfopen(temporary.c_str(), L"wb");
    if (out == nullptr) ExitProcess(3);
    std::fprintf(out, "%lu", GetCurrentProcessId());
    std::fclose(out);
    if (!MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) ExitProcess(3);
}

[[noreturn]] void wait_forever(const std::wstring& pid_file) {
    write_pid(pid_file);
    for (;;) Sleep(INFINITE);
}

std::wstring own_path() {
    wchar_t buffer[MAX_PATH * 4];
    DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH * 4);
    return std::wstring(buffer, length);
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"console") {
        std::printf(GetConsoleWindow() == nullptr ? "no console window" : "console window");
        return 0;
    }
    if (mode == L"wait-forever" && argc == 3) wait_forever(argv[2]);
    if (mode == L"hold-lock" && argc == 4) {
        auto lock = palmshore::platform::ExclusiveFile::open(argv[2]);
        if (!lock) return 4;
        wait_forever(argv[3]);
    }
    if (mode == L"--list-runtimes") {
        wchar_t folder[MAX_PATH * 4];
        if (GetEnvironmentVariableW(L"PALMSHORE_FIXTURE_DIR", folder, MAX_PATH * 4) == 0) {
            std::printf("Microsoft.NETCore.App 8.0.11 [C:\\Program Files\\dotnet\\shared\\Microsoft.NETCore.App]\n");
            return 0;
        }
        // A grandchild of the launcher, started the plain way: it belongs to whatever job we are in.
        std::wstring line = L"\"" + own_path() + L"\" wait-forever \"" + folder + L"\\grandchild.pid\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
            return 5;
        wait_forever(std::wstring(folder) + L"\\dotnet.pid");
    }
    std::fprintf(stderr, "child_fixture: unknown mode\n");
    return 2;
}
