// An image file written at chosen offsets. Ranges never written stay holes in the file, so a
// full-size disc of mostly empty space costs almost no disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>

#include "util/result.h"

namespace palmshore::image_builder {

class OutputFile {
public:
    [[nodiscard]] static Result<OutputFile> create(const std::filesystem::path& path);

    [[nodiscard]] Status write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Closes the file and sets its size (growing it with a hole when needed).
    [[nodiscard]] Status finish(std::uint64_t size);

    const std::filesystem::path& path() const { return path_; }

private:
    OutputFile(std::filesystem::path path, std::ofstream out) : path_(std::move(path)), out_(std::move(out)) {}
    std::filesystem::path path_;
    std::ofstream out_;
};

}  // namespace palmshore::image_builder
