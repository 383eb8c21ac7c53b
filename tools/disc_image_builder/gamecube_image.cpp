/*
 * Writes a GameCube disc image. It builds the filesystem content, optionally grows it to full disc
 * size, and streams it to an OutputFile in 1 MiB pieces read from the content, then finishes the
 * file at the final size.
 */
#include "gamecube_image.h"

#include <algorithm>
#include <vector>

#include "filesystem_image.h"
#include "output_file.h"

namespace palmshore::image_builder {

Result<std::uint64_t> write_gamecube_image(const ImagePlan& spec, const std::filesystem::path& out) {
    auto content = FilesystemImage::build(spec, Console::GameCube);
    if (!content) return fail(content.error());
    std::uint64_t size = content->size();
    // A full-size image must hold the content and then takes the fixed GameCube disc size.
    if (spec.full_size) {
        if (size > gamecube_disc_size) return fail("the files do not fit on a GameCube disc");
        size = gamecube_disc_size;
    }
    // With zero padding the tail of a full-size disc is left as a hole.
    const std::uint64_t written = spec.padding == Padding::Junk ? size : content->size();
    auto file = OutputFile::create(out);
    if (!file) return fail(file.error());
    std::vector<std::uint8_t> buffer(0x100000);
    for (std::uint64_t at = 0; at < written; at += buffer.size()) {
        const auto piece = std::span(buffer).first(std::min<std::uint64_t>(buffer.size(), written - at));
        if (auto ok = content->read(at, piece); !ok) return fail(ok.error());
        if (auto ok = file->write_at(at, piece); !ok) return fail(ok.error());
    }
    // finish receives the full size even when fewer bytes were written.
    if (auto ok = file->finish(size); !ok) return fail(ok.error());
    return size;
}

}  // namespace palmshore::image_builder
