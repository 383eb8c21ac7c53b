// The PATH that the build's tools run with: the compilers, CMake's folder and the system's own
// program folders, and nothing from the user's PATH, so a stray compiler or an old CMake that
// the user installed can never take part in the build.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace palmshore::platform {

// The system's program folders, last on the build's PATH: the system folder and the Windows
// folder as the system reports them (GetSystemDirectoryW, GetWindowsDirectoryW) on Windows;
// /usr/bin and /bin elsewhere.
std::vector<std::filesystem::path> system_program_folders();

// The folders as one PATH value, in order, by the system's rules: on Windows separated by ";",
// an entry holding ";" enclosed in double quotes; elsewhere separated by ":". An empty path gives
// an empty entry. Nothing when an entry cannot be written in that form (a double quote on
// Windows, a ":" elsewhere): the caller then keeps the launcher's own PATH.
std::optional<std::string> join_path_list(const std::vector<std::filesystem::path>& folders);

}  // namespace palmshore::platform
