/*
 * Creates an image file (making its parent folders first), writes byte spans at absolute offsets
 * by seeking, and on finish closes the stream and resizes the file to the requested length. Calls
 * go in that order: create, any number of write_at, then one finish. Each step turns a stream or
 * filesystem error into a failed Status that names the path.
 */
#include "output_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "util/file_ops.h"

namespace palmshore::image_builder {

Result<OutputFile> OutputFile::create(const std::filesystem::path& path) {
    std::error_code error;
    // The error from create_directories is not checked here; if a folder is missing, the open
    // below fails and reports errno instead.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return fail(cannot("create", path, std::strerror(errno)));
    return OutputFile(path, std::move(out));
}

Status OutputFile::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    out_.seekp(static_cast<std::streamoff>(offset));
    out_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out_) return fail(cannot("write", path_, std::strerror(errno)));
    return {};
}

Status OutputFile::finish(std::uint64_t size) {
    out_.close();
    if (!out_) return fail(cannot("write", path_, std::strerror(errno)));
    std::error_code error;
    // This runs after close so the buffered bytes are flushed first, and resize_file can shrink
    // the file as well as grow it.
    std::filesystem::resize_file(path_, size, error);
    if (error) return fail(cannot("write", path_, error));
    return {};
}

}  // namespace palmshore::image_builder
