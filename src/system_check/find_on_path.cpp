/*
 * Searches the PATH folders for a program by trying every candidate file name in each folder. The
 * folders form the outer loop and the names the inner one.
 */
#include "system_check/find_on_path.h"

#include <string>

#include "platform/folders.h"
#include "platform/program_search.h"
#include "util/path_text.h"

namespace palmshore {
namespace fs = std::filesystem;

std::optional<fs::path> find_on_path(std::string_view name) {
    const std::vector<std::string> file_names = platform::program_file_names(name);
    // Because folders come first, an earlier folder wins over a later one even when it only holds
    // a less preferred file name.
    for (const fs::path& folder : platform::path_folders()) {
        for (const std::string& file_name : file_names) {
            fs::path candidate = folder / text_path(file_name);
            if (platform::target_kind(candidate) == platform::EntryKind::file) return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace palmshore
