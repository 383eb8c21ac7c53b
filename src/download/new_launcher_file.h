// The file the self-update writes the new launcher into: beside the running executable, so that
// putting it in place is a rename on the same volume, and made before anything is downloaded, so
// that a folder the launcher cannot write (Program Files, a read-only share) is found out at
// once rather than after the download.
//
// Calling sequence: create() beside the executable; write_from() copies the verified download in,
// hashing exactly the bytes it writes, and compares them with the signed digest held in memory, so
// the downloaded file is never trusted on a second, unhashed read; then take() hands the flushed,
// closed file over for the swap. A file not taken is removed when the object goes, so every
// failure before the swap leaves nothing behind; one a killed process leaves is removed by the
// next start (remove_old_executables).
//
// Errors: create: "The launcher's folder <folder> cannot be written: move the launcher to a folder
// of your own and update again."; write_from: "Cannot replace the launcher: " and the step that
// failed (reading the download, writing or flushing the new file, or a digest that differs).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/files.h"
#include "util/result.h"

namespace palmshore {

class NewLauncherFile {
public:
    [[nodiscard]] static Result<NewLauncherFile> create(const std::filesystem::path& executable);

    NewLauncherFile(NewLauncherFile&& other) noexcept;
    NewLauncherFile& operator=(NewLauncherFile&&) = delete;
    ~NewLauncherFile();

    const std::filesystem::path& path() const { return path_; }

    [[nodiscard]] Status write_from(const std::filesystem::path& download, std::string_view sha256);

    // The written file's path; from here on the caller owns the file.
    std::filesystem::path take();

private:
    NewLauncherFile(std::filesystem::path path, platform::OutputFile file);
    std::filesystem::path path_;
    std::optional<platform::OutputFile> file_;
    bool owned_ = true;
};

// Beside the executable: its file name without the last extension, then ".new.tmp".
std::filesystem::path new_launcher_path(const std::filesystem::path& executable);

}  // namespace palmshore
