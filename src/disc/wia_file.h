// The WIA/RVZ file itself, read by offset. Copies share one handle, and reads never move a file
// position, so the reader and its decoding workers read the same file at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "platform/input_file.h"
#include "util/result.h"

namespace palmshore::disc::wia {

class WiaFile {
public:
    // Fails with the system's reason.
    [[nodiscard]] static Result<WiaFile> open(const std::filesystem::path& path);

    std::uint64_t size() const { return size_; }
    const std::filesystem::path& path() const { return path_; }

    // Reads exactly out.size() bytes at `offset`; "file ends early" past the end.
    [[nodiscard]] Status read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;

private:
    WiaFile() = default;

    std::filesystem::path path_;
    std::shared_ptr<const platform::InputFile> file_;
    std::uint64_t size_ = 0;
};

}  // namespace palmshore::disc::wia
