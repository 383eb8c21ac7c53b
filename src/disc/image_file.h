// The file (or the parts of a split file) behind a container reader.
//
// Parts are read as one concatenation, so a WBFS split into game.wbfs, game.wbf1, ... looks
// like the single file it was cut from. Reads are positional and safe from several threads.
//
// Errors: read() fails with "Cannot read <path>: <system reason>" on an I/O error and with
// "unexpected end of file at offset <hex> reading <what>" when the file is shorter than the
// container's own tables say: a truncated download is the usual cause.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "platform/input_file.h"
#include "util/result.h"

namespace palmshore::disc {

class ImageFile {
public:
    [[nodiscard]] static Result<ImageFile> open(const std::filesystem::path& path);
    // The parts in order; the first names the image in messages.
    [[nodiscard]] static Result<ImageFile> open_parts(const std::vector<std::filesystem::path>& paths);

    // Another handle on the same parts, for a reader's clone().
    [[nodiscard]] Result<ImageFile> reopen() const;

    std::uint64_t size() const { return size_; }
    const std::filesystem::path& path() const { return parts_.front().path; }
    std::size_t part_count() const { return parts_.size(); }

    // Exactly out.size() bytes at `offset`, or an error; `what` names the structure being read.
    [[nodiscard]] Status read(std::uint64_t offset, std::span<std::uint8_t> out, std::string_view what) const;

private:
    struct Part {
        std::filesystem::path path;
        platform::InputFile file;
        std::uint64_t start;
        std::uint64_t size;
    };
    explicit ImageFile(std::vector<Part> parts, std::uint64_t size) : parts_(std::move(parts)), size_(size) {}

    std::vector<Part> parts_;
    std::uint64_t size_;
};

}  // namespace palmshore::disc
