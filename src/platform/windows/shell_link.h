// Windows side only: the launcher's shortcut file (.lnk), written through the shell's own
// IShellLinkW and IPersistFile.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace palmshore::platform::windows {

// The one command line a shortcut holds: option words stay bare; every other argument (the
// home's path) is quoted, with trailing backslashes doubled so that a drive root (C:\) does not
// escape the closing quotation mark.
std::wstring shortcut_arguments(std::span<const std::string> arguments);

// Writes `link`, replacing a file of that name: it starts `launcher` with `arguments` in the
// launcher's folder, shows the launcher's first icon and is described "Palmshore Native".
// Initialises COM on the calling thread for the call (a worker of the window's). Error: the
// system's reason as text.
std::expected<void, std::string> write_launcher_link(const std::filesystem::path& link,
                                                     const std::filesystem::path& launcher,
                                                     std::span<const std::string> arguments);

}  // namespace palmshore::platform::windows
