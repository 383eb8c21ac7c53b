// The desktop shortcut "Palmshore Native", which starts the launcher (never the game itself).
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace palmshore::platform {

// Puts the shortcut on the user's desktop, replacing one of the same name: it starts `launcher`
// with `arguments` in the launcher's folder and shows the launcher's icon.
// - Windows: "Palmshore Native.lnk" in the user's Desktop folder, written by the shell's
//   IShellLinkW on the calling thread (which gets COM for the call; the window calls this on a
//   worker); the arguments are one line in which option words stay bare and every other argument
//   is quoted.
// - POSIX: "Palmshore Native.desktop" in the XDG desktop folder, executable, its Exec line quoted
//   by the Desktop Entry rules; written through a hidden temporary file and renamed into place.
// Error: the system's reason as text.
std::expected<void, std::string> create_launcher_shortcut(const std::filesystem::path& launcher,
                                                          std::span<const std::string> arguments);

}  // namespace palmshore::platform
