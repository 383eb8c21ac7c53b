/*
 * Opens the image once, records its size at that moment and shares the handle through a
 * shared_ptr, so copies of a WiaFile read through one handle; read_at bounds every read by that
 * recorded size and reports a short read as the file ending early.
 */
#include "disc/wia_file.h"

#include <fmt/core.h>

namespace palmshore::disc::wia {

Result<WiaFile> WiaFile::open(const std::filesystem::path& path) {
    auto opened = platform::InputFile::open(path);
    if (!opened) return fail(opened.error().message());
    auto size = opened->size();
    if (!size) return fail(size.error().message());
    WiaFile file;
    file.path_ = path;
    file.size_ = *size;
    file.file_ = std::make_shared<const platform::InputFile>(std::move(*opened));
    return file;
}

Status WiaFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
    // Checking offset first keeps size_ - offset from wrapping: with size_ 100, offset 90 and 20
    // bytes wanted, 20 > 10 fails.
    if (offset > size_ || out.size() > size_ - offset)
        return fail(fmt::format("file ends early (need {} bytes at offset {})", out.size(), offset));
    auto got = file_->read_at(offset, out);
    if (!got) return fail(fmt::format("cannot read {} bytes at offset {} of the file: {}", out.size(), offset,
                                      got.error().message()));
    if (*got != out.size())
        return fail(fmt::format("file ends early (need {} bytes at offset {})", out.size(), offset));
    return {};
}

}  // namespace palmshore::disc::wia
