// POSIX side of platform/program_search.h.
#include "platform/program_search.h"

#include <cstdlib>
#include <string_view>

namespace palmshore::platform {

// Splits PATH at each colon and keeps only absolute entries, so empty and relative ones are
// dropped. For example, "/usr/bin::tools:/bin" gives /usr/bin and /bin, while "" and "tools" are
// skipped.
std::vector<std::filesystem::path> path_folders() {
    std::vector<std::filesystem::path> folders;
    const char* value = std::getenv("PATH");
    if (value == nullptr) return folders;
    std::string_view rest = value;
    while (true) {
        std::size_t colon = rest.find(':');
        std::string_view entry = rest.substr(0, colon);
        if (entry.starts_with('/')) folders.emplace_back(entry);
        // The last entry has no colon after it. substr(0, npos) has already taken the rest, so the
        // break comes only after that entry was considered.
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return folders;
}

// Both names are given, the bare one first.
std::vector<std::string> program_file_names(std::string_view name) {
    return {std::string(name), std::string(name) + ".exe"};
}

std::vector<std::filesystem::path> standard_dotnet_locations() {
    // Debian and Ubuntu packages, Fedora and RHEL packages, then Microsoft's own packages.
    return {"/usr/lib/dotnet/dotnet", "/usr/lib64/dotnet/dotnet", "/usr/share/dotnet/dotnet"};
}

}  // namespace palmshore::platform
