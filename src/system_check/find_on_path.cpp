#include "system_check/find_on_path.h"

#include <string>
#include <system_error>

#include "platform/program_search.h"
#include "util/path_text.h"

namespace palmshore {
namespace fs = std::filesystem;

std::optional<fs::path> find_on_path(std::string_view name) {
    const fs::path plain = text_path(name);
    const fs::path with_exe = text_path(std::string(name) + ".exe");
    for (const fs::path& folder : platform::path_folders()) {
        for (const fs::path* file_name : {&plain, &with_exe}) {
            fs::path candidate = folder / *file_name;
            std::error_code error;
            if (fs::is_regular_file(candidate, error)) return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace palmshore
