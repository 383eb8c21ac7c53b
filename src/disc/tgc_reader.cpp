/*
 * Presents a TGC file as the GameCube disc it wraps. open reads the TGC header, checks that the
 * header size, DOL and FST lie inside the file, and builds a Layout holding the corrected boot
 * fields and a copy of the FST with its file offsets shifted; clones share that Layout. read
 * serves the file past the TGC header unchanged, then pastes the corrected bytes over any part of
 * the range that meets 0x420..0x427 or the FST. Each reader opens its own file handle on its first
 * nonempty read.
 */
#include "disc/tgc_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <system_error>

#include "util/file_ops.h"
#include "util/path_text.h"

namespace palmshore::disc {

namespace {

// Bytes of the TGC header that open reads; the furthest field it uses is the u32 at 0x34.
constexpr std::uint64_t header_fields = 0x38;
constexpr std::uint32_t gamecube_magic = 0xC2339F3D;
// Real FSTs are well under a megabyte; this bounds what a damaged header can make us allocate.
constexpr std::uint32_t max_fst_size = 0x2000000;

// The header fields here are read and written big-endian.
std::uint32_t be32(const std::uint8_t* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | at[3];
}

void put_be32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

struct TgcReader::Layout {
    std::filesystem::path path;
    std::uint64_t header_size = 0;      // H
    std::uint64_t disc_size = 0;        // file size - H
    std::array<std::uint8_t, 8> boot_fields{};  // disc 0x420..0x427, corrected
    std::uint64_t fst_offset = 0;       // disc offset of the FST
    std::vector<std::uint8_t> fst;      // corrected FST
};

bool TgcReader::probe(std::span<const std::uint8_t> head) { return head.size() >= 4 && be32(head.data()) == tgc_magic; }

std::uint64_t TgcReader::disc_size() const { return layout_->disc_size; }

Result<std::unique_ptr<DiscReader>> TgcReader::open(const std::filesystem::path& path) {
    auto layout = std::make_shared<Layout>();
    layout->path = path;
    auto file = platform::InputFile::open(path);
    if (!file) return fail(cannot("open", path, file.error()));
    auto size = file->size();
    if (!size) return fail(cannot("read", path, size.error()));
    const std::uint64_t file_size = *size;
    // Exactly `out.size()` bytes at `offset`, else how many there were.
    auto read_exactly = [&](std::uint64_t offset, std::span<std::uint8_t> out) -> Result<std::size_t> {
        auto got = file->read_at(offset, out);
        if (!got) return fail(cannot("read", path, got.error()));
        return *got;
    };

    std::array<std::uint8_t, header_fields> header{};
    auto got = read_exactly(0, header);
    if (!got) return fail(got.error());
    if (*got != header.size())
        return fail(fmt::format("TGC header truncated ({} bytes, {} needed)", *got, header.size()));
    if (be32(&header[0]) != tgc_magic) return fail("not a TGC file (no TGC magic)");
    // Field offsets in the TGC header: 0x08 header size, 0x10 FST, 0x14 FST size, 0x1C DOL, 0x24
    // real file area, 0x34 virtual file area.
    const std::uint64_t h = be32(&header[0x08]);
    const std::uint64_t fst_file_offset = be32(&header[0x10]);
    const std::uint32_t fst_size = be32(&header[0x14]);
    const std::uint64_t dol_file_offset = be32(&header[0x1C]);
    const std::uint32_t real_area = be32(&header[0x24]);
    const std::uint32_t virtual_area = be32(&header[0x34]);
    // h must cover its own fields and leave some disc; the next check then requires 0x440 bytes,
    // so the boot fields at 0x420..0x427 lie inside the disc.
    if (h < header_fields || h >= file_size)
        return fail(fmt::format("TGC header size {:#x} does not fit the file ({} bytes)", h, file_size));
    layout->header_size = h;
    layout->disc_size = file_size - h;
    if (layout->disc_size < 0x440)
        return fail(fmt::format("TGC holds no GameCube disc header ({} bytes after the TGC header)", layout->disc_size));
    if (dol_file_offset < h || dol_file_offset >= file_size)
        return fail(fmt::format("TGC DOL offset {:#x} lies outside the embedded disc", dol_file_offset));
    if (fst_size > max_fst_size) return fail(fmt::format("TGC FST size {} bytes is larger than any disc's", fst_size));
    // fst_size is compared with the room left after the offset rather than added to it, so the
    // check cannot overflow.
    if (fst_file_offset < h || fst_file_offset > file_size || fst_size > file_size - fst_file_offset)
        return fail(fmt::format("TGC FST ({} bytes at {:#x}) lies outside the file ({} bytes)", fst_size,
                                fst_file_offset, file_size));

    std::array<std::uint8_t, 0x20> start{};
    got = read_exactly(h, start);
    if (!got) return fail(got.error());
    if (*got != start.size()) return fail("TGC disc header truncated");
    // The GameCube magic sits at 0x1C of the embedded disc's header.
    if (be32(&start[0x1C]) != gamecube_magic) return fail("TGC does not hold a GameCube disc (no GameCube magic)");

    // Both offsets come from u32 fields and are at least h, so the differences fit in 32 bits.
    put_be32(&layout->boot_fields[0], static_cast<std::uint32_t>(dol_file_offset - h));
    put_be32(&layout->boot_fields[4], static_cast<std::uint32_t>(fst_file_offset - h));
    layout->fst_offset = fst_file_offset - h;
    layout->fst.resize(fst_size);
    got = read_exactly(fst_file_offset, layout->fst);
    if (!got) return fail(got.error());
    if (*got != fst_size)
        return fail(fmt::format("Cannot read the TGC FST from {}", path_text(path)));
    // File entries move from the virtual file area to where the data really is; entries past
    // the table's own size are left to the FST checks of whoever reads it.
    if (fst_size >= 12) {
        // Entry 0 is the root, whose u32 at +8 gives the entry count; the count is capped at the
        // entries the buffer holds, so fst_size 0x60 allows 8 entries even if the root says 1000.
        const std::uint64_t count = std::min<std::uint64_t>(be32(&layout->fst[8]), fst_size / 12);
        // delta is applied modulo 2^32, so a real area below the virtual one still works:
        // real_area 0x10000, h 0x8000 and virtual_area 0x100000 move an offset of 0x100040 to
        // 0x8040.
        const std::uint32_t delta = static_cast<std::uint32_t>(real_area - h) - virtual_area;
        for (std::uint64_t i = 1; i < count; ++i) {
            std::uint8_t* entry = &layout->fst[i * 12];
            // A first byte of 0 marks a file entry, whose data offset at +4 is shifted; directory
            // entries are left alone.
            if (entry[0] == 0) put_be32(entry + 4, be32(entry + 4) + delta);
        }
    }
    return std::unique_ptr<DiscReader>(new TgcReader(std::move(layout)));
}

Result<std::unique_ptr<DiscReader>> TgcReader::clone() const {
    return std::unique_ptr<DiscReader>(new TgcReader(layout_));
}

Status TgcReader::read(std::uint64_t offset, std::span<std::uint8_t> out) {
    const Layout& layout = *layout_;
    // Written as two comparisons so offset + size never overflows; a zero-length read at disc_size
    // passes.
    if (offset > layout.disc_size || out.size() > layout.disc_size - offset)
        return fail(fmt::format("read past the end of the TGC disc (offset {:#x}, {} bytes, disc size {:#x})", offset,
                                out.size(), layout.disc_size));
    if (out.empty()) return {};
    if (!file_) {
        auto opened = platform::InputFile::open(layout.path);
        if (!opened) return fail(cannot("open", layout.path, opened.error()));
        file_ = std::move(*opened);
    }
    // The disc starts h bytes into the file.
    auto got = file_->read_at(layout.header_size + offset, out);
    if (!got) return fail(cannot("read", layout.path, got.error()));
    if (*got != out.size())
        return fail(fmt::format("Cannot read {} at offset {:#x}: file shorter than when it was opened",
                                path_text(layout.path), layout.header_size + offset));

    // Overlay the corrected header fields and FST where the range meets them.
    auto overlay = [&](std::uint64_t at, std::span<const std::uint8_t> bytes) {
        // Example: a read of 0x40 bytes at 0x400 meets the boot fields in [0x420, 0x428) and
        // copies their 8 bytes to out[0x20].
        const std::uint64_t from = std::max(offset, at);
        const std::uint64_t to = std::min(offset + out.size(), at + bytes.size());
        if (from < to) std::memcpy(out.data() + (from - offset), bytes.data() + (from - at), to - from);
    };
    overlay(0x420, layout.boot_fields);
    // The FST is pasted second, so where it overlaps the boot fields its bytes are what the caller
    // sees.
    overlay(layout.fst_offset, layout.fst);
    return {};
}

}  // namespace palmshore::disc
