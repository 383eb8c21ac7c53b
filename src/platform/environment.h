// Facts about the running process and the user's folders.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace palmshore::platform {

// The process arguments without the program name, as UTF-8 text.
std::vector<std::string> process_arguments(int argc, char** argv);

// The folder that holds per-user application data: LOCALAPPDATA when it is set. On POSIX,
// where that variable is rarely set, XDG_DATA_HOME and then $HOME/.local/share stand in.
// Empty when none of them is set.
std::filesystem::path local_app_data();

// The full path of the running launcher program, if the system can tell.
std::optional<std::filesystem::path> own_executable_path();

// An environment variable as UTF-8 text; nothing when it is unset or not valid Unicode (POSIX:
// not valid UTF-8; Windows: an unpaired surrogate). A value that is not text is ignored rather
// than repaired: repaired, it would name another address or folder than the one the user set.
std::optional<std::string> environment_variable(const char* name);

// The names of the launcher's environment variables, as the system lists them (Windows keeps the
// case the variable was set with but ignores it when looking one up). The hidden "=C:" entries of
// Windows, which hold the per-drive current folders, are no variables and are left out.
std::vector<std::string> environment_variable_names();

}  // namespace palmshore::platform
