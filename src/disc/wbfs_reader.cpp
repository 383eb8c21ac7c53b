/*
 * Maps a disc stored in a WBFS file, possibly split across .wbf1 to .wbf9 siblings, onto plain
 * disc offsets. open reads the 12-byte header for the size and the two sector shifts, joins the
 * split parts when the first file is shorter than the header says, picks the first used disc slot,
 * reads its block table and checks each stored sector against the file size before checking the
 * disc magic. Clones share the table through a shared_ptr and reopen the file. read walks a range
 * one WBFS sector at a time, copying stored sectors and zero-filling the rest.
 */
#include "disc/wbfs_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "disc/byte_order.h"
#include "disc/disc_header.h"
#include "disc/disc_sizes.h"
#include "platform/folders.h"
#include "util/path_text.h"

namespace palmshore::disc {
namespace {

// The disc's length in 32 KiB units (shift 15); blocks_per_disc scales it down for larger WBFS
// sectors.
constexpr std::uint64_t wii_sectors_per_disc = 143432 * 2;

bool valid_geometry(std::uint8_t hd_shift, std::uint8_t sector_shift) {
    // hd_shift is the file sector, 512 B to 64 KiB; sector_shift is the WBFS sector, 32 KiB to 1
    // GiB, and may not be smaller, which keeps sector_shift - 15 and the later shifts in range.
    return hd_shift >= 9 && hd_shift <= 16 && sector_shift >= 15 && sector_shift <= 30 && sector_shift >= hd_shift;
}

// The part name that follows `parts_found` parts of the split file at `path`.
std::filesystem::path part_path(const std::filesystem::path& path, std::size_t index) {
    std::filesystem::path::string_type name = path.filename().native();
    // Replaces the last character of the file name with the digit, so game.wbfs with index 2
    // becomes game.wbf2; callers keep index at 9 or below.
    name.back() = static_cast<std::filesystem::path::value_type>('0' + index);
    return path.parent_path() / name;
}

bool is_file(const std::filesystem::path& path) {
    return platform::target_kind(path) == platform::EntryKind::file;
}

// When the image is shorter than its header says and a part is plainly missing, the message
// names it, since copying only some parts of a split image is the usual cause. With parts
// found, or a later part present, the next one is missing; a lone .wbfs may be cut short as
// well, so both are said.
std::optional<std::string> missing_part(const std::filesystem::path& path, std::size_t parts_found,
                                        std::uint64_t expected, std::uint64_t held) {
    // Part names go no further than .wbf9, so with more than nine parts found there is no next
    // name to give.
    if (parts_found > 9 || path.filename().empty()) return std::nullopt;
    const std::filesystem::path next = part_path(path, parts_found);
    bool later = false;
    // Looks up to .wbf9 for any part after the next one, stopping at the first found.
    for (std::size_t k = parts_found + 1; k <= 9 && !later; ++k) later = is_file(part_path(path, k));
    if (parts_found > 1 || later)
        return fmt::format("{} is missing: the WBFS header gives a size of {} bytes, but the parts found hold {}",
                           path_text(next), expected, held);
    std::string extension = path_text(path.extension());
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // One part, no later part and an extension other than .wbfs: nothing is said of parts, and the
    // caller falls back to its general size message.
    if (extension != ".wbfs") return std::nullopt;
    return fmt::format("the WBFS header gives a size of {} bytes, but the file holds {}: it is cut short, or it is "
                       "the first of split parts and {} is missing",
                       expected, held, path_text(next));
}

}  // namespace

bool WbfsReader::probe(std::span<const std::uint8_t> head) {
    return head.size() >= 4 && load_be32(head.data()) == magic;
}

std::vector<std::filesystem::path> WbfsReader::split_parts(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> parts{path};
    // A path with no file name has no siblings to try.
    if (path.filename().empty()) return parts;
    for (std::size_t k = 1; k <= 9; ++k) {
        std::filesystem::path part = part_path(path, k);
        // Parts must be contiguous: the first gap ends the list, so .wbf3 without .wbf2 is not
        // joined.
        if (!is_file(part)) break;
        parts.push_back(part);
    }
    return parts;
}

Result<std::unique_ptr<DiscReader>> WbfsReader::open(const std::filesystem::path& path) {
    auto first = ImageFile::open(path);
    if (!first) return fail(first.error());
    std::array<std::uint8_t, 12> header{};
    // Header layout used here: magic at 0, count of file sectors at 4, file sector shift at 8,
    // WBFS sector shift at 9.
    if (auto read = first->read(0, header, "the WBFS header"); !read) return fail(read.error());
    std::uint8_t hd_shift = header[8];
    std::uint8_t sector_shift = header[9];
    if (!valid_geometry(hd_shift, sector_shift))
        return fail(fmt::format("bad WBFS geometry (sector shifts {} and {})", hd_shift, sector_shift));
    // Example: 0x100000 file sectors with hd_shift 9 give 512 MiB.
    std::uint64_t expected_size = std::uint64_t{load_be32(&header[4])} << hd_shift;

    ImageFile file = std::move(*first);
    // Parts are looked for only when the first file is too short; a first file already long enough
    // is read alone.
    if (file.size() < expected_size) {
        auto parts = ImageFile::open_parts(split_parts(path));
        if (!parts) return fail(parts.error());
        file = std::move(*parts);
    }
    if (file.size() < expected_size)
        if (auto missing = missing_part(path, file.part_count(), expected_size, file.size())) return fail(*missing);
    // Any other mismatch, longer or still shorter with no part to name, fails with the general
    // message.
    if (file.size() != expected_size)
        return fail(fmt::format("the WBFS header gives a size of {} bytes, but the file{} hold{} {}", expected_size,
                                file.part_count() > 1 ? " and its parts" : "", file.part_count() > 1 ? "" : "s",
                                file.size()));

    std::uint64_t hd_size = std::uint64_t{1} << hd_shift;
    // The rest of the first file sector after the 12-byte header holds one byte per disc slot; the
    // first nonzero byte picks the slot.
    std::vector<std::uint8_t> disc_table(static_cast<std::size_t>(hd_size - 12));
    if (auto read = file.read(12, disc_table, "the WBFS disc table"); !read) return fail(read.error());
    auto used = std::find_if(disc_table.begin(), disc_table.end(), [](std::uint8_t b) { return b != 0; });
    if (used == disc_table.end()) return fail("the WBFS file holds no disc");
    std::uint64_t slot = static_cast<std::uint64_t>(used - disc_table.begin());

    // Example: sector_shift 21 gives 286864 >> 6 = 4482 WBFS sectors per disc.
    std::uint64_t blocks_per_disc = wii_sectors_per_disc >> (sector_shift - 15);
    // Each slot's info is 0x100 bytes then two bytes per WBFS sector, rounded up to whole file
    // sectors: with hd_size 512 and 4482 blocks, 9220 bytes round to 19 sectors, 9728 bytes, and
    // slot 0's info starts at 512, just after the header sector.
    std::uint64_t info_size = (0x100 + 2 * blocks_per_disc + hd_size - 1) / hd_size * hd_size;
    std::uint64_t info_offset = hd_size * (1 + slot * (info_size / hd_size));
    std::vector<std::uint8_t> table(static_cast<std::size_t>(2 * blocks_per_disc));
    if (auto read = file.read(info_offset + 0x100, table, "the WBFS block table"); !read) return fail(read.error());

    auto wlba = std::make_shared<std::vector<std::uint16_t>>(blocks_per_disc);
    std::uint64_t sector_size = std::uint64_t{1} << sector_shift;
    std::uint64_t last_used = 0;
    bool any = false;
    for (std::size_t block = 0; block < blocks_per_disc; ++block) {
        std::uint16_t sector = load_be16(&table[2 * block]);
        (*wlba)[block] = sector;
        if (sector == 0) continue;
        // Checked here so each stored sector lies wholly inside the file; the +1 covers the
        // sector's own length.
        if ((std::uint64_t{sector} + 1) * sector_size > file.size())
            return fail(fmt::format("the WBFS block table points past the end of the file (block {})", block));
        last_used = block;
        any = true;
    }
    // The disc header is read from block 0, so that block has to be stored.
    if (!any || (*wlba)[0] == 0) return fail("the WBFS disc does not store its first block");

    std::array<std::uint8_t, 0x20> disc_head{};
    if (auto read = file.read(std::uint64_t{(*wlba)[0]} * sector_size, disc_head, "the disc header"); !read)
        return fail(read.error());
    if (!has_disc_magic(disc_head)) return fail("the WBFS file does not hold a GameCube or Wii disc");
    bool wii = load_be32(&disc_head[0x18]) == wii_magic;
    // The stored extent runs to the end of the last stored sector; it and whether the disc is Wii
    // go to standard_disc_size.
    std::uint64_t disc_size = standard_disc_size((last_used + 1) * sector_size, wii);
    return std::unique_ptr<DiscReader>(new WbfsReader(std::move(file), sector_shift, std::move(wlba), disc_size));
}

Status WbfsReader::read(std::uint64_t offset, std::span<std::uint8_t> out) {
    // Two comparisons instead of a sum, so offset + size cannot overflow.
    if (offset > disc_size_ || out.size() > disc_size_ - offset)
        return fail(fmt::format("read past the end of the disc at offset {:#x}", offset));
    std::uint64_t sector_size = std::uint64_t{1} << sector_shift_;
    while (!out.empty()) {
        std::uint64_t block = offset >> sector_shift_;
        std::uint64_t inside = offset & (sector_size - 1);
        // Example: with 2 MiB sectors, a read of 0x2000 bytes at 0x1FF000 takes 0x1000 from block
        // 0 and 0x1000 from block 1.
        std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), sector_size - inside));
        // Blocks beyond the table read as zeros, like unstored ones.
        std::uint16_t sector = block < wlba_->size() ? (*wlba_)[block] : 0;
        if (sector != 0) {
            if (auto read = file_.read(std::uint64_t{sector} * sector_size + inside, out.first(count), "a WBFS block");
                !read)
                return read;
        } else {
            std::fill_n(out.begin(), count, std::uint8_t{0});
        }
        out = out.subspan(count);
        offset += count;
    }
    return {};
}

Result<std::unique_ptr<DiscReader>> WbfsReader::clone() const {
    // Each clone gets its own handle from reopen but shares the block table.
    auto file = file_.reopen();
    if (!file) return fail(file.error());
    return std::unique_ptr<DiscReader>(new WbfsReader(std::move(*file), sector_shift_, wlba_, disc_size_));
}

}  // namespace palmshore::disc
