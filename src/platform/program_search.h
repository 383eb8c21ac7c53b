// Where the launcher looks for programs that it runs but does not ship: the folders of the
// user's PATH, and the place where the system's .NET installer puts the dotnet host.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace palmshore::platform {

// The folders listed in the PATH environment variable, in order, split by the system's rules
// (";" with optional quotes on Windows, ":" elsewhere). Empty and relative entries (".", "bin")
// are skipped rather than taken from the current folder, so a stray entry cannot make the
// launcher run a program from wherever it was started. No PATH gives no folders.
std::vector<std::filesystem::path> path_folders();

// The file names, in order, under which a program named `name` is looked for in each folder.
// Windows: only the name with ".exe" (added unless it ends so): an extension-less file earlier
// on the PATH (npm's shell shims) cannot be started and would hide the real program. POSIX: the
// name, then the name with ".exe".
std::vector<std::string> program_file_names(std::string_view name);

// Candidate paths of the dotnet host of a system-wide .NET install, in the order to try: on
// Windows %ProgramFiles%\dotnet\dotnet.exe (C:\Program Files when the variable is unset or
// empty); elsewhere the folders that the distributions' and Microsoft's packages install into.
std::vector<std::filesystem::path> standard_dotnet_locations();

}  // namespace palmshore::platform
