// A file held open exclusively: while one holder has it open, every other open of it fails,
// from another process or from this one. It is released when the holder is dropped or its process
// ends, however it ends, so no stale lock is ever left behind.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <system_error>

namespace palmshore::platform {

class ExclusiveFile {
public:
    // Opens (creating when missing) `path` for reading and writing, exclusively. Fails when the
    // file is held by anyone, this process included, or cannot be opened at all.
    static std::expected<ExclusiveFile, std::error_code> open(const std::filesystem::path& path);
    // True when open() failed because someone holds the file (Windows: a sharing or lock
    // violation; POSIX: the lock is taken), not for a reason of the file or its folder (read-only
    // media, no permission, Controlled Folder Access), which waiting would not cure.
    static bool is_held(const std::error_code& open_error);

    ExclusiveFile(ExclusiveFile&& other) noexcept;
    ExclusiveFile& operator=(ExclusiveFile&& other) noexcept;
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;
    ~ExclusiveFile();

private:
    explicit ExclusiveFile(std::intptr_t handle) : handle_(handle) {}
    void close();
    std::intptr_t handle_;
};

}  // namespace palmshore::platform
