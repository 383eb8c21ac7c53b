// POSIX side of platform/build_path.h.
#include "platform/build_path.h"

namespace palmshore::platform {

std::vector<std::filesystem::path> system_program_folders() { return {"/usr/bin", "/bin"}; }

std::optional<std::string> join_path_list(const std::vector<std::filesystem::path>& folders) {
    // POSIX PATH has no quoting: a ":" inside a folder name would split it in two.
    std::string joined;
    bool first = true;
    for (const auto& folder : folders) {
        const std::string& entry = folder.native();
        if (entry.find(':') != std::string::npos) return std::nullopt;
        if (!first) joined += ':';
        joined += entry;
        first = false;
    }
    return joined;
}

}  // namespace palmshore::platform
