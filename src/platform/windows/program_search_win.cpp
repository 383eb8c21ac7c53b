// Windows side of platform/program_search.h.
#include "platform/program_search.h"
#include "platform/windows/win_process.h"
#include "platform/windows/win_text.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace palmshore::platform {
namespace {

// The first call gives the size including the terminating null, the second the length without it,
// so the resize drops the null. A missing or empty variable gives an empty string.
std::wstring variable(const wchar_t* name) {
    DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    size = GetEnvironmentVariableW(name, value.data(), size);
    value.resize(size);
    return value;
}

}  // namespace

std::vector<std::filesystem::path> path_folders() {
    std::vector<std::filesystem::path> folders;
    // Each PATH entry becomes one folder, in the variable's order.
    for (std::wstring& folder : windows::split_path_list(variable(L"PATH"))) folders.emplace_back(std::move(folder));
    return folders;
}

std::vector<std::string> program_file_names(std::string_view name) {
    // Windows gives a single candidate file name, converted to UTF-16 for program_file_name and
    // back to UTF-8.
    return {windows::narrow(windows::program_file_name(windows::widen(name)))};
}

std::vector<std::filesystem::path> standard_dotnet_locations() {
    std::wstring program_files = variable(L"ProgramFiles");
    // Used when ProgramFiles is unset or empty.
    if (program_files.empty()) program_files = L"C:\\Program Files";
    return {std::filesystem::path(program_files) / L"dotnet" / L"dotnet.exe"};
}

}  // namespace palmshore::platform
