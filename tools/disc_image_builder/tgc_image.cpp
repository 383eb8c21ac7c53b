/*
 * Builds a compact GameCube filesystem image from a copy of the plan and copies it 1 MiB at a time
 * behind a tgc_header_size header. It then rewrites the FST so each file offset counts from
 * tgc_virtual_file_area, and finally writes the TGC header pointing at the DOL, the FST and the
 * file area. The header goes last because it needs files_start and the FST size, which are only at
 * hand once the image is built.
 */
#include "tgc_image.h"

#include <algorithm>
#include <vector>

#include "byte_order.h"
#include "filesystem_image.h"
#include "output_file.h"

namespace palmshore::image_builder {

Result<TgcInfo> write_tgc(const ImagePlan& spec_in, const std::filesystem::path& out) {
    ImagePlan spec = spec_in;
    // A TGC holds only the used part of the image, never padding up to a full disc size.
    spec.full_size = false;
    auto content = FilesystemImage::build(spec, Console::GameCube);
    if (!content) return fail(content.error());
    const std::uint64_t h = tgc_header_size;
    const std::uint64_t disc_size = content->size();
    // Every header field is a 32-bit offset or size, so the header plus the image must stay within
    // 4 GiB.
    if (h + disc_size > 0xFFFFFFFFu) return fail("the files do not fit in a TGC file");
    const auto& offsets = content->file_offsets();
    // files_start is the lowest file offset, bounded by the first 0x8000 boundary past the FST;
    // that bound is the value when there are no files.
    std::uint64_t files_start = align_up(content->fst_offset() + content->fst_bin().size(), 0x8000);
    for (auto offset : offsets) files_start = std::min(files_start, offset);

    auto file = OutputFile::create(out);
    if (!file) return fail(file.error());
    std::vector<std::uint8_t> buffer(0x100000);
    for (std::uint64_t at = 0; at < disc_size; at += buffer.size()) {
        // The last piece is shorter when disc_size is not a multiple of 1 MiB.
        const auto piece = std::span(buffer).first(std::min<std::uint64_t>(buffer.size(), disc_size - at));
        if (auto ok = content->read(at, piece); !ok) return fail(ok.error());
        // Only the first piece holds the disc header, so this patch is applied once.
        if (at == 0) {
            // Stale values, as left behind by the tool that packed the demo.
            put_be32(&piece[0x420], 0x0BADD000);
            put_be32(&piece[0x424], 0x0BADF000);
        }
        if (auto ok = file->write_at(h + at, piece); !ok) return fail(ok.error());
    }

    // The FST with file offsets against the virtual file area.
    std::vector<std::uint8_t> fst = content->fst_bin();
    // Entry 0 is the root, whose size field at byte 8 is the entry count. Entries are 12 bytes,
    // and a first byte of 0 marks a file, whose offset field is at byte 4. Example: a file at
    // 0x50000 with files_start 0x48000 becomes 0x10008000.
    const std::uint32_t count = get_be32(&fst[8]);
    for (std::uint32_t i = 1; i < count; ++i) {
        std::uint8_t* entry = &fst[i * 12];
        if (entry[0] != 0) continue;
        put_be32(entry + 4, static_cast<std::uint32_t>(get_be32(entry + 4) - files_start + tgc_virtual_file_area));
    }
    // This overwrites the FST copied along with the image, so the FST inside the file holds the
    // virtual offsets.
    if (auto ok = file->write_at(h + content->fst_offset(), fst); !ok) return fail(ok.error());

    std::vector<std::uint8_t> header(h, 0);
    put_be32(&header[0x00], 0xAE0F38A2);
    put_be32(&header[0x04], 0);
    put_be32(&header[0x08], static_cast<std::uint32_t>(h));
    put_be32(&header[0x0C], 0x2440);
    put_be32(&header[0x10], static_cast<std::uint32_t>(h + content->fst_offset()));
    put_be32(&header[0x14], static_cast<std::uint32_t>(fst.size()));
    put_be32(&header[0x18], static_cast<std::uint32_t>(fst.size()));
    put_be32(&header[0x1C], static_cast<std::uint32_t>(h + content->dol_offset()));
    put_be32(&header[0x20], static_cast<std::uint32_t>(content->main_dol().size()));
    put_be32(&header[0x24], static_cast<std::uint32_t>(h + files_start));
    put_be32(&header[0x28], static_cast<std::uint32_t>(disc_size - files_start));
    put_be32(&header[0x34], tgc_virtual_file_area);
    if (auto ok = file->write_at(0, header); !ok) return fail(ok.error());
    // The final size is the header plus the whole image.
    if (auto ok = file->finish(h + disc_size); !ok) return fail(ok.error());
    return TgcInfo{disc_size, h + disc_size};
}

}  // namespace palmshore::image_builder
