#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace palmshore {

// The program `name` in the folders of PATH: in each folder, in order, folder/name and then
// folder/name.exe; the first that is an existing file (links followed; folders never count)
// wins. Nothing when no folder has it or PATH is unset.
std::optional<std::filesystem::path> find_on_path(std::string_view name);

}  // namespace palmshore
