// Windows side of platform/build_path.h.
#include "platform/build_path.h"

#include <windows.h>

#include "platform/windows/win_process.h"
#include "platform/windows/win_text.h"

namespace palmshore::platform {

std::vector<std::filesystem::path> system_program_folders() {
    // Asked of the system, not read from SystemRoot, which any parent process can set.
    const std::filesystem::path system = windows::system_folder();
    wchar_t windows_folder[MAX_PATH];
    const UINT length = GetWindowsDirectoryW(windows_folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {system, system.parent_path()};
    return {system, std::filesystem::path(std::wstring(windows_folder, length))};
}

std::optional<std::string> join_path_list(const std::vector<std::filesystem::path>& folders) {
    std::wstring joined;
    bool first = true;
    for (const auto& folder : folders) {
        const std::wstring& entry = folder.native();
        // A quote cannot be escaped inside a PATH entry.
        if (entry.find(L'"') != std::wstring::npos) return std::nullopt;
        if (!first) joined += L';';
        if (entry.find(L';') != std::wstring::npos) {
            joined += L'"';
            joined += entry;
            joined += L'"';
        } else {
            joined += entry;
        }
        first = false;
    }
    return windows::narrow(joined);
}

}  // namespace palmshore::platform
