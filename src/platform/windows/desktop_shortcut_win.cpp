// Windows side of platform/desktop_shortcut.h: PowerShell and WScript.Shell make the .lnk file.
#include "platform/desktop_shortcut.h"

#include <windows.h>

#include <array>
#include <thread>

#include "platform/child_process.h"
#include "platform/windows/win_process.h"
#include "platform/windows/win_text.h"

namespace palmshore::platform {
namespace {

// The values travel in environment variables, so that paths with quotes or blanks never have
// to be escaped inside the script.
constexpr const char* script =
    "$d = [Environment]::GetFolderPath('Desktop'); $s = (New-Object -ComObject WScript.Shell).CreateShortcut((Join-Path "
    "$d 'Palmshore Native.lnk')); $s.TargetPath = $env:PALMSHORE_LAUNCHER; $s.Arguments = $env:PALMSHORE_ARGUMENTS; "
    "$s.WorkingDirectory = $env:PALMSHORE_FOLDER; $s.IconLocation = $env:PALMSHORE_LAUNCHER + ',0'; $s.Description = "
    "'Palmshore Native'; $s.Save()";

// Enough of PowerShell's error stream for a message; the rest is read and dropped.
constexpr std::size_t max_error_bytes = 64 * 1024;

// Option words stay bare; every other argument (the home's path) is quoted, with trailing
// backslashes doubled so that a drive root (C:\) does not escape the closing quotation mark.
std::string arguments_line(std::span<const std::string> arguments) {
    std::wstring line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) line += L' ';
        windows::append_quoted(line, windows::widen(argument), !argument.starts_with("--"));
    }
    return windows::narrow(line);
}

void drain(PipeReader pipe, std::string* keep) {
    std::array<char, 8192> buffer;
    for (;;) {
        auto got = pipe.read(buffer);
        if (!got || *got == 0) return;
        if (keep != nullptr && keep->size() < max_error_bytes)
            keep->append(buffer.data(), std::min(*got, max_error_bytes - keep->size()));
    }
}

std::string trimmed(std::string text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Windows PowerShell from the system's own folder, never a powershell.exe that lies in the
// current folder or earlier on the PATH.
std::filesystem::path system_powershell() {
    return std::filesystem::path(windows::system_folder()) / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe";
}

}  // namespace

std::expected<void, std::string> create_launcher_shortcut(const std::filesystem::path& launcher,
                                                          std::span<const std::string> arguments) {
    ChildCommand command;
    command.program = system_powershell();
    command.arguments = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", script};
    command.environment = {{"PALMSHORE_LAUNCHER", windows::narrow(launcher.wstring())},
                           {"PALMSHORE_ARGUMENTS", arguments_line(arguments)},
                           {"PALMSHORE_FOLDER", windows::narrow(launcher.parent_path().wstring())}};
    auto child = ChildProcess::start(command);
    if (!child) return std::unexpected(child.error().reason.message());
    std::string errors;
    std::thread output_reader(drain, child->take_output(), nullptr);
    drain(child->take_errors(), &errors);
    output_reader.join();
    std::optional<std::int32_t> exit_code;
    while (!exit_code) {
        auto waited = child->wait_for(std::chrono::milliseconds(1000));
        if (!waited) return std::unexpected(waited.error().message());
        exit_code = *waited;
    }
    if (*exit_code != 0) return std::unexpected(trimmed(windows::console_bytes_text(errors)));
    return {};
}

}  // namespace palmshore::platform
