// Shared by both sides: built only on InputFile.
#include "platform/input_file.h"

namespace palmshore::platform {

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path, std::uint64_t limit) {
    auto file = InputFile::open(path);
    if (!file) return std::unexpected(file.error());
    auto size = file->size();
    if (!size) return std::unexpected(size.error());
    if (*size > limit) return std::unexpected(std::make_error_code(std::errc::file_too_large));
    std::string bytes(static_cast<std::size_t>(*size), '\0');
    // A file that grows while it is read is taken as it was when its size was asked.
    auto got = file->read_at(0, std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    if (!got) return std::unexpected(got.error());
    bytes.resize(*got);
    return bytes;
}

}  // namespace palmshore::platform
