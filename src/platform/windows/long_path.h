// Windows side only: the one place where a path becomes the form that every Win32 file call of
// the platform layer is given.
//
// Without the "\\?\" prefix the file functions stop at 260 characters (MAX_PATH) unless the
// user set the LongPathsEnabled registry value, which Windows leaves off; the manifest's
// longPathAware counts only then. A long --home, a redirected profile or deep archive entries
// with a staging name would otherwise fail with "The system cannot find the path specified".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace palmshore::platform::windows {

// `path` as "\\?\C:\..." or, for a network path, "\\?\UNC\server\share\...": made absolute
// against `current_folder`, "/" turned into "\", and "." and ".." resolved, since Windows takes a
// prefixed path literally and would look for folders named "." and "..". A path already in
// that form, a device path ("\\.\NUL") and an empty path are returned unchanged, and so is a
// relative path when `current_folder` is not absolute. "C:name" (relative to the current folder
// of drive C) is taken from the current folder when that is on C, else from the root of C.
std::wstring extended_length_path(std::wstring_view path, std::wstring_view current_folder);

// extended_length_path against the process's current folder.
std::wstring long_path(const std::filesystem::path& path);

}  // namespace palmshore::platform::windows
