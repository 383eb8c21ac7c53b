#include "disc/wia_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/core.h>

namespace palmshore::disc::wia {

Result<WiaFile> WiaFile::open(const std::filesystem::path& path) {
    WiaFile file;
    file.path_ = path;
    std::error_code error;
    file.size_ = std::filesystem::file_size(path, error);
    if (error) return fail(error.message());
    errno = 0;
    file.stream_.open(path, std::ios::binary);
    if (!file.stream_) return fail(errno != 0 ? std::strerror(errno) : "cannot open the file");
    return file;
}

Status WiaFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset > size_ || out.size() > size_ - offset)
        return fail(fmt::format("file ends early (need {} bytes at offset {})", out.size(), offset));
    stream_.clear();
    stream_.seekg(static_cast<std::streamoff>(offset));
    stream_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!stream_ || static_cast<std::size_t>(stream_.gcount()) != out.size())
        return fail(fmt::format("cannot read {} bytes at offset {} of the file", out.size(), offset));
    return {};
}

}  // namespace palmshore::disc::wia
