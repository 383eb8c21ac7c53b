// Windows side of platform/process_start.h.
#include "platform/process_start.h"

#include <windows.h>
#include <delayimp.h>

#include <string>

#include "platform/windows/delay_load_failure.h"

namespace palmshore::platform {
namespace windows {

std::wstring delay_load_failure_text(std::string_view dll, std::string_view function) {
    std::wstring text = L"Windows is missing ";
    // DLL and function names are ASCII.
    text.append(dll.begin(), dll.end());
    text += L" (";
    text.append(function.begin(), function.end());
    text += L"); the launcher cannot start.";
    return text;
}

}  // namespace windows

namespace {

// The delay-load helper's last word on a DLL or a function that this Windows lacks (a stripped
// N edition without the media DLLs, an old build). Left alone, it raises an exception that ends
// the launcher without a word; instead the user learns what is missing.
FARPROC WINAPI delay_load_failed(unsigned notification, PDelayLoadInfo info) {
    if (notification != dliFailLoadLib && notification != dliFailGetProc) return nullptr;
    std::string function;
    if (info->dlp.fImportByName)
        function = info->dlp.szProcName != nullptr ? info->dlp.szProcName : "";
    else
        function = "#" + std::to_string(info->dlp.dwOrdinal);
    const std::wstring text =
        windows::delay_load_failure_text(info->szDll != nullptr ? info->szDll : "a system DLL", function);
    MessageBoxW(nullptr, text.c_str(), L"Palmshore Native", MB_OK | MB_ICONERROR);
    ExitProcess(1);
}

}  // namespace

void secure_process_start() {
    // Windows 8 and later have it, and Windows 7 with its security update: the launcher needs 10.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // No box for a missing disc in a drive. The crash box stays: a crash of the launcher itself
    // must reach Windows Error Reporting. Build tools never show it: their job ends them at their
    // first unhandled exception (win_process.h).
    SetErrorMode(SEM_FAILCRITICALERRORS);
    __pfnDliFailureHook2 = delay_load_failed;
}

}  // namespace palmshore::platform
