// Handing a folder or a web address to the desktop: Explorer and the default browser on Windows,
// xdg-open elsewhere. The program is started and left to run on its own; nothing waits for it,
// and a failure to start it is ignored, because the user can always open the folder by hand.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace palmshore::platform {

void open_folder(const std::filesystem::path& folder);

void open_web_link(const std::string& address);

// Starts `program` (a full path) with `arguments` and leaves it running on its own, outside the
// launcher's job and process group, so that it outlives the launcher: the new launcher after a
// self-update. The error is the system's reason why it could not start.
std::error_code start_detached(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace palmshore::platform
