/*
 * Exposes an ImageFile as a DiscReader whose disc offsets are the file's own offsets. open()
 * refuses a file smaller than a disc header. clone() opens the same parts again, giving an
 * independent handle.
 */
#include "disc/iso_reader.h"

#include "disc/disc_header.h"

namespace palmshore::disc {

bool IsoReader::probe(std::span<const std::uint8_t> head) { return has_disc_magic(head); }

Result<std::unique_ptr<DiscReader>> IsoReader::open(const std::filesystem::path& path) {
    auto file = ImageFile::open(path);
    if (!file) return fail(file.error());
    if (file->size() < disc_header_size) return fail("the image is too small to hold a disc header");
    return std::unique_ptr<DiscReader>(new IsoReader(std::move(*file)));
}

Status IsoReader::read(std::uint64_t offset, std::span<std::uint8_t> out) { return file_.read(offset, out, "disc data"); }

Result<std::unique_ptr<DiscReader>> IsoReader::clone() const {
    auto file = file_.reopen();
    if (!file) return fail(file.error());
    return std::unique_ptr<DiscReader>(new IsoReader(std::move(*file)));
}

}  // namespace palmshore::disc
