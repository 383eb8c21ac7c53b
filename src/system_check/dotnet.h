// The .NET runtime that the translator needs: where the dotnet host is, and which runtimes it
// lists. The translate stage uses find_dotnet as well.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace palmshore {

// Microsoft's download page for .NET, shown to users who need to install it.
inline constexpr std::string_view dotnet_download_host_and_path = "dotnet.microsoft.com/download";
inline constexpr std::string_view dotnet_download_address = "https://dotnet.microsoft.com/download";

// The dotnet program: the first "dotnet" on the PATH, else the system-wide install. The error
// text tells the user where to get the runtime.
[[nodiscard]] Result<std::filesystem::path> find_dotnet();

// What `dotnet --list-runtimes` prints on standard output, raw. Nothing when dotnet is not
// found, cannot be started, or does not end within a minute. Its error stream and exit status
// are ignored: only the listed runtimes count.
std::optional<std::string> list_dotnet_runtimes();

}  // namespace palmshore
