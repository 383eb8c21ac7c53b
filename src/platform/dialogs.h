// The system's own file dialogs, used modally by the window: the calling thread waits while the
// dialog is open.
//
// Errors: a text saying why no dialog could be shown (on Linux, a missing zenity). A dialog that
// the user closes without choosing gives nothing, which is not an error.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace palmshore::platform {

struct FileFilter {
    std::string name;                     // shown in the dialog's list of file types
    std::vector<std::string> extensions;  // without the dot, in lower case; empty: every file
};

using DialogResult = std::expected<std::optional<std::filesystem::path>, std::string>;

// One existing file; `filters` in the order the dialog lists them, the first one selected.
[[nodiscard]] DialogResult choose_file(const std::string& title, std::span<const FileFilter> filters);

// One folder, which may be new (the dialogs let the user create one).
[[nodiscard]] DialogResult choose_folder(const std::string& title);

}  // namespace palmshore::platform
