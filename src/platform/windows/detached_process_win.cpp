// Windows side of platform/detached_process.h: CreateProcessW with CREATE_BREAKAWAY_FROM_JOB,
// then once more without it.
#include "platform/detached_process.h"

#include <windows.h>

#include <string>

#include "platform/windows/win_process.h"
#include "platform/windows/win_text.h"

namespace palmshore::platform {

std::error_code start_detached(const std::filesystem::path& program, const std::filesystem::path& working_dir) {
    const std::wstring application = program.wstring();
    const std::wstring folder = working_dir.wstring();
    std::error_code error;
    for (DWORD flags : {static_cast<DWORD>(CREATE_BREAKAWAY_FROM_JOB), DWORD{0}}) {
        std::wstring command_line;
        windows::append_quoted(command_line, application);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION created{};
        if (CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, FALSE, flags, nullptr,
                           folder.empty() ? nullptr : folder.c_str(), &startup, &created)) {
            CloseHandle(created.hThread);
            CloseHandle(created.hProcess);
            return {};
        }
        // A job without JOB_OBJECT_LIMIT_BREAKAWAY_OK refuses the first attempt; only the second
        // attempt's reason is reported.
        error = windows::last_error();
    }
    return error;
}

}  // namespace palmshore::platform
