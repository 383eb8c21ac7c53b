// Putting a new launcher in place of the running one without ever leaving its path empty or half
// written: a user whose PC loses power during an update must still find a launcher that starts.
//
// Calling sequence: the caller writes the new program into a file of its own in the executable's
// folder (same volume, so that every step is a rename), flushes it to the disk, and picks a free
// aside name; swap_in_executable then puts it in place. If the new program then cannot be started,
// put_back_executable restores the old one from the aside copy.
//
// POSIX: the old program gets a second name (a hard link, or a copy where the file system has no
// links), then one rename puts the new file over the executable; the folder is flushed. At every
// moment the path holds a whole program, old or new.
// Windows: a running program cannot be replaced, only renamed, so the executable is renamed aside
// and the new file into its place, back to back, then the folder is flushed. The path is empty only
// between those two renames; if the second fails the first is undone.
//
// Errors: the step that failed and the system's reason. Whatever fails, the executable's path holds
// the old program afterwards.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace palmshore::platform {

// This system's launcher among a release's assets: "PalmshoreLauncher.exe" on Windows,
// "PalmshoreLauncher-linux-x86_64" on Linux on x86-64; nothing where releases carry none.
std::optional<std::string_view> launcher_asset_name();

struct SwapFailure {
    enum class Step {
        keep_old,     // giving the old program its aside name (POSIX)
        move_aside,   // renaming the running executable to the aside name (Windows)
        move_in,      // renaming the new file to the executable's path
    };
    Step step;
    std::error_code reason;
};

[[nodiscard]] std::expected<void, SwapFailure> swap_in_executable(const std::filesystem::path& fresh,
                                                                  const std::filesystem::path& executable,
                                                                  const std::filesystem::path& aside);

// The old program back at `executable`, in one rename over the new one; the folder is flushed.
std::error_code put_back_executable(const std::filesystem::path& aside, const std::filesystem::path& executable);

}  // namespace palmshore::platform
