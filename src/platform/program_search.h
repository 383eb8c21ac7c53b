// Where the launcher looks for programs that it runs but does not ship: the folders of the
// user's PATH, and the place where the system's .NET installer puts the dotnet host.
#pragma once

#include <filesystem>
#include <vector>

namespace palmshore::platform {

// The folders listed in the PATH environment variable, in order, split by the system's rules
// (";" with optional quotes on Windows, ":" elsewhere). Empty entries are skipped rather than
// taken as the current folder, so a stray separator cannot make the launcher run a program from
// wherever it was started. No PATH gives no folders.
std::vector<std::filesystem::path> path_folders();

// Candidate paths of the dotnet host of a system-wide .NET install, in the order to try: on
// Windows %ProgramFiles%\dotnet\dotnet.exe (C:\Program Files when the variable is unset or
// empty); elsewhere the folders that the distributions' and Microsoft's packages install into.
std::vector<std::filesystem::path> standard_dotnet_locations();

}  // namespace palmshore::platform
