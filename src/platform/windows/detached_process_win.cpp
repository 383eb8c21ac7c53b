// Windows side of platform/detached_process.h: the game, started outside the launcher's job.
#include "platform/detached_process.h"

#include <windows.h>

#include <string>

#include "platform/windows/win_process.h"
#include "platform/windows/win_text.h"

namespace palmshore::platform {

// Starts `program` with its own path as the whole command line, so it gets no arguments; an empty
// `working_dir` passes null rather than an empty folder name.
std::error_code start_detached(const std::filesystem::path& program, const std::filesystem::path& working_dir) {
    const std::wstring application = program.wstring();
    const std::wstring folder = working_dir.wstring();
    std::wstring command_line;
    windows::append_quoted(command_line, application);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION created{};
    if (!windows::create_outside_job(application, command_line, 0, folder.empty() ? nullptr : folder.c_str(), startup,
                                     created))
        return windows::last_error();
    // Nothing waits for the child, so both handles are closed at once; closing them does not end
    // the process.
    CloseHandle(created.hThread);
    CloseHandle(created.hProcess);
    return {};
}

}  // namespace palmshore::platform
