// A file opened for reading at any offset, from several threads at once: reads never move a
// shared file position, so two workers can read one image without a lock. Files larger than
// 4 GiB work on both systems (disc images are up to 9.4 GB).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

namespace palmshore::platform {

class InputFile {
public:
    static std::expected<InputFile, std::error_code> open(const std::filesystem::path& path);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    std::expected<std::uint64_t, std::error_code> size() const;

    // Reads up to out.size() bytes at `offset`, retrying short reads; fewer bytes come back only
    // at the end of the file.
    std::expected<std::size_t, std::error_code> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;

private:
    explicit InputFile(std::intptr_t handle) : handle_(handle) {}
    void close();
    std::intptr_t handle_;
};

// The whole of a small file (a setting, a record, a font): at most `limit` bytes, else
// std::errc::file_too_large, so that a file grown by mistake is refused rather than read.
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path, std::uint64_t limit);

}  // namespace palmshore::platform
