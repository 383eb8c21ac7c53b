#include "system_check/dotnet.h"

#include <array>
#include <system_error>

#include <fmt/format.h>

#include "platform/child_output.h"
#include "platform/folders.h"
#include "platform/program_search.h"
#include "system_check/find_on_path.h"

namespace palmshore {
namespace fs = std::filesystem;

Result<fs::path> find_dotnet() {
    if (auto on_path = find_on_path("dotnet")) return *on_path;
    for (const fs::path& installed : platform::standard_dotnet_locations()) {
        if (platform::target_kind(installed) == platform::EntryKind::file) return installed;
    }
    return fail(fmt::format(
        "The translator needs the .NET runtime (8 or newer), which was not found. Install it from {} and retry.",
        dotnet_download_address));
}

std::optional<std::string> list_dotnet_runtimes() {
    auto dotnet = find_dotnet();
    if (!dotnet) return std::nullopt;
    static const std::array<std::string, 1> arguments{"--list-runtimes"};
    // A minute is far beyond a cold start of the host; it only stops a hung program from
    // keeping the PC screen waiting forever.
    auto output = platform::run_for_output(*dotnet, arguments, {.time_limit = std::chrono::minutes(1)});
    if (!output) return std::nullopt;
    return std::move(*output);
}

}  // namespace palmshore
