// A small Windows program that the Windows tests start in place of the launcher's children.
//   child_fixture console                 prints whether it has a console window
//   child_fixture --list-runtimes         as dotnet: with PALMSHORE_FIXTURE_DIR set, starts a
//                                         child of its own, writes dotnet.pid there and never ends;
//                                         otherwise lists one runtime and ends
//   child_fixture wait-forever PIDFILE    writes its process id and never ends
//   child_fixture hold-lock LOCK PIDFILE  holds LOCK as the build lock does, then as wait-forever
//   child_fixture hold-file PATH MS PIDFILE [SHARE [RELEASE]]  holds a file or folder open as a
//                                         virus scanner or a running program does, writes its id,
//                                         lets go after MS ms or as soon as the file RELEASE
//                                         exists; SHARE "read" lets others only read, "all" lets
//                                         them delete too; by default (or "") they may read and
//                                         write (no FILE_SHARE_DELETE)
//   child_fixture error-mode              prints its error mode (SetErrorMode's flags) in decimal
//   child_fixture print-args ARG...       prints each argument as it arrived, as UTF-8, each
//                                         ended by a NUL byte
//   child_fixture print-env NAME          prints every variable named NAME in any case, one
//                                         "Name=value" line each, as UTF-8
//   child_fixture tree DEPTH FOLDER       writes FOLDER\tree-DEPTH.pid, starts "tree DEPTH-1"
//                                         the plain way while DEPTH > 1, and never ends
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <string_view>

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

void print_utf8(std::wstring_view text) {
    if (text.empty()) return;
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

bool start_plainly(const std::wstring& line) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::wstring writable = line;
    if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return false;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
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
    if (mode == L"hold-file" && argc >= 5 && argc <= 7) {
        const std::wstring share_name = argc >= 6 ? argv[5] : L"";
        const DWORD share = share_name == L"read" ? FILE_SHARE_READ
                            : share_name == L"all" ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                                                   : FILE_SHARE_READ | FILE_SHARE_WRITE;
        HANDLE file = CreateFileW(argv[2], GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                  nullptr);
        if (file == INVALID_HANDLE_VALUE) return 4;
        write_pid(argv[4]);
        const ULONGLONG until = GetTickCount64() + std::wcstoul(argv[3], nullptr, 10);
        while (GetTickCount64() < until) {
            if (argc == 7 && GetFileAttributesW(argv[6]) != INVALID_FILE_ATTRIBUTES) break;
            Sleep(10);
        }
        CloseHandle(file);
        return 0;
    }
    if (mode == L"error-mode") {
        std::printf("%u", GetErrorMode());
        return 0;
    }
    if (mode == L"print-args") {
        _setmode(_fileno(stdout), _O_BINARY);
        for (int i = 2; i < argc; ++i) {
            print_utf8(argv[i]);
            std::fputc('\0', stdout);
        }
        return 0;
    }
    if (mode == L"print-env" && argc == 3) {
        _setmode(_fileno(stdout), _O_BINARY);
        const std::wstring name = argv[2];
        LPWCH strings = GetEnvironmentStringsW();
        for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
            const std::wstring_view text(entry);
            if (text.size() > name.size() && text[name.size()] == L'=' &&
                CompareStringOrdinal(entry, static_cast<int>(name.size()), name.c_str(),
                                     static_cast<int>(name.size()), TRUE) == CSTR_EQUAL) {
                print_utf8(text);
                std::fputc('\n', stdout);
            }
        }
        FreeEnvironmentStringsW(strings);
        return 0;
    }
    if (mode == L"tree" && argc == 4) {
        const int depth = std::wcstol(argv[2], nullptr, 10);
        const std::wstring folder = argv[3];
        if (depth > 1 && !start_plainly(L"\"" + own_path() + L"\" tree " + std::to_wstring(depth - 1) + L" \"" +
                                        folder + L"\""))
            return 5;
        wait_forever(folder + L"\\tree-" + std::to_wstring(depth) + L".pid");
    }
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
        if (!start_plainly(L"\"" + own_path() + L"\" wait-forever \"" + folder + L"\\grandchild.pid\""))
            return 5;
        wait_forever(std::wstring(folder) + L"\\dotnet.pid");
    }
    std::fprintf(stderr, "child_fixture: unknown mode\n");
    return 2;
}
