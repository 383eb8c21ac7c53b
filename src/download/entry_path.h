// Names inside archives are outside input: only a plain relative path, with no component that
// climbs out (".."), no root, no drive and no stream or device prefix, may be written.
//
// On Windows more names are unsafe: a device name (CON, AUX, COM1...) opens the device instead of a
// file, a name ending in "." or " " loses that ending and becomes another name, and two names that
// differ only in case land on one file, the later overwriting the earlier. WindowsEntryNames
// holds one archive's entries to those rules; the unpacker applies it only where the files land on
// Windows, since "aux.c" or "Readme" beside "README" are ordinary files elsewhere.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

namespace palmshore {

// The relative path that `name` (separated by "/" or "\") stands for, "." components dropped;
// nothing when the name is unsafe or names no file at all.
std::optional<std::filesystem::path> safe_relative_path(std::string_view name);

#ifdef _WIN32
inline constexpr bool entry_names_for_windows = true;
#else
inline constexpr bool entry_names_for_windows = false;
#endif

// False for one path component (UTF-8) that Windows cannot hold as itself: CON, PRN, AUX, NUL,
// COM1 to COM9 and LPT1 to LPT9, also with the superscript digits ¹ ² ³, in any case, alone or
// before an extension ("nul.txt", "Com1 .log"); and any name ending in "." or " ".
bool is_windows_safe_name(std::string_view component);

// The entries of one archive, as Windows would store them.
class WindowsEntryNames {
public:
    using Key = std::function<std::filesystem::path::string_type(const std::filesystem::path&)>;
    // `key`: the file system's comparison of names (platform::file_name_key where it runs).
    explicit WindowsEntryNames(Key key);

    // True when `relative` (from safe_relative_path) may be written: every component is safe, and
    // no earlier entry of another spelling has the same key. The same name twice is one file.
    bool accept(const std::filesystem::path& relative);

private:
    Key key_;
    std::map<std::filesystem::path::string_type, std::filesystem::path> seen_;
};

}  // namespace palmshore
