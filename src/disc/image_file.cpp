/*
 * Presents one file, or an ordered list of parts, as a single run of bytes. Opening records each
 * part's start as the sum of the sizes of the parts before it. read() walks the parts and splits a
 * request where parts meet. reopen() opens the same paths again and takes fresh sizes.
 */
#include "disc/image_file.h"

#include <fmt/format.h>

#include "util/file_ops.h"

namespace palmshore::disc {

Result<ImageFile> ImageFile::open(const std::filesystem::path& path) { return open_parts({path}); }

Result<ImageFile> ImageFile::open_parts(const std::vector<std::filesystem::path>& paths) {
    // An empty list is refused, so parts_.front() in path() always has a part.
    if (paths.empty()) return fail("no image file given");
    std::vector<Part> parts;
    parts.reserve(paths.size());
    std::uint64_t total = 0;
    for (const std::filesystem::path& path : paths) {
        auto file = platform::InputFile::open(path);
        if (!file) return fail(cannot("open", path, file.error()));
        auto size = file->size();
        if (!size) return fail(cannot("read", path, size.error()));
        // For example, parts of 0x100 and 0x80 bytes start at 0 and 0x100, for a total of 0x180.
        parts.push_back(Part{path, std::move(*file), total, *size});
        total += *size;
    }
    return ImageFile(std::move(parts), total);
}

Result<ImageFile> ImageFile::reopen() const {
    std::vector<std::filesystem::path> paths;
    for (const Part& part : parts_) paths.push_back(part.path);
    return open_parts(paths);
}

Status ImageFile::read(std::uint64_t offset, std::span<std::uint8_t> out, std::string_view what) const {
    // Written as a subtraction so that offset + size cannot overflow; an empty read at offset ==
    // size_ succeeds.
    if (offset > size_ || out.size() > size_ - offset)
        return fail(fmt::format("unexpected end of file at offset {:#x} reading {}", offset, what));
    std::size_t done = 0;
    for (const Part& part : parts_) {
        if (done == out.size()) break;
        std::uint64_t at = offset + done;
        // For example, reading at 0x120 skips the first part (which ends at 0x100) and reads from
        // 0x20 in the second.
        if (at >= part.start + part.size) continue;
        std::uint64_t inside = at - part.start;
        // Each piece stops at the end of the current part, and the rest continues in the next
        // part.
        std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size() - done, part.size - inside));
        auto got = part.file.read_at(inside, out.subspan(done, count));
        if (!got) return fail(cannot("read", part.path, got.error()));
        // The file shrank since it was opened.
        if (*got != count) return fail(fmt::format("unexpected end of file at offset {:#x} reading {}", at + *got, what));
        done += count;
    }
    return {};
}

}  // namespace palmshore::disc
