// Windows side of platform/build_path.h.
#include "platform/build_path.h"

#include <windows.h>

#include "platform/windows/win_text.h"

namespace palmshore::platform {

std::vector<std::filesystem::path> system_program_folders() {
    std::wstring root;
    DWORD size = GetEnvironmentVariableW(L"SystemRoot", nullptr, 0);
    if (size != 0) {
        root.resize(size);
        size = GetEnvironmentVariableW(L"SystemRoot", root.data(), size);
        root.resize(size);
    }
    if (root.empty()) root = L"C:\\Windows";
    const std::filesystem::path folder(root);
    return {folder / L"System32", folder};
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
