// Windows side of platform/environment.h.
#include "platform/environment.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string_view>

#include "platform/windows/win_text.h"

namespace palmshore::platform {

std::vector<std::string> process_arguments(int, char**) {
    // The narrow argv of a Windows program is in the ANSI code page; read the wide command line.
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(windows::narrow(wide[i]));
    LocalFree(wide);
    return arguments;
}

std::optional<std::string> environment_variable(const char* name) {
    std::wstring wide_name = windows::widen(name);
    DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    size = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
    value.resize(size);
    // A value with an unpaired surrogate is not text; repairing it would make it a different value.
    return windows::narrow_exact(value);
}

std::vector<std::string> environment_variable_names() {
    std::vector<std::string> names;
    LPWCH strings = GetEnvironmentStringsW();
    if (strings == nullptr) return names;
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring_view variable(entry);
        // Searching from the second character passes over the "=" that begins a hidden entry.
        const auto equals = variable.find(L'=', 1);
        if (variable.front() == L'=' || equals == std::wstring_view::npos) continue;
        names.push_back(windows::narrow(variable.substr(0, equals)));
    }
    FreeEnvironmentStringsW(strings);
    return names;
}

std::filesystem::path local_app_data() {
    DWORD size = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    size = GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(), size);
    value.resize(size);
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> own_executable_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::nullopt;
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        if (buffer.size() >= 32768) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace palmshore::platform
