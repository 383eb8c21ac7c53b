// Windows side only: what the console twin (console_twin.cpp) starts, as functions of text alone.
#pragma once

#include <string>
#include <string_view>

namespace palmshore::platform::windows {

// PalmshoreLauncher.exe in the folder of `twin` (the twin's own path); empty when that path is.
inline std::wstring twin_target(std::wstring_view twin) {
    const std::size_t slash = twin.find_last_of(L"\\/");
    if (slash == std::wstring_view::npos) return {};
    return std::wstring(twin.substr(0, slash + 1)) + L"PalmshoreLauncher.exe";
}

// The launcher's command line: the twin's own, with the program name that opens it replaced by
// the quoted `launcher`. The arguments after the name are kept character for character, so
// the launcher splits them exactly as the twin would have. The program name ends as
// CommandLineToArgvW ends it: at the next quotation mark when it opens with one (no escapes
// there), else at the first blank or tab.
inline std::wstring twin_command_line(std::wstring_view launcher, std::wstring_view line) {
    std::size_t end;
    if (!line.empty() && line.front() == L'"') {
        end = line.find(L'"', 1);
        end = end == std::wstring_view::npos ? line.size() : end + 1;
    } else {
        end = line.find_first_of(L" \t");
        if (end == std::wstring_view::npos) end = line.size();
    }
    std::wstring result = L"\"" + std::wstring(launcher) + L"\"";
    const std::wstring_view rest = line.substr(end);
    // In "name"args the arguments begin right after the closing mark; a blank keeps them apart
    // from the quoted launcher.
    if (!rest.empty() && rest.front() != L' ' && rest.front() != L'\t') result += L' ';
    result += rest;
    return result;
}

}  // namespace palmshore::platform::windows
