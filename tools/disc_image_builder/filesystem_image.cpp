/*
 * Lays out the disc's system files and game files and serves any byte range of the result. build
 * makes boot.bin, bi2.bin, the apploader and the DOL in memory, places the DOL and FST after the
 * apploader and each file at an aligned offset, then lists every region in parts_ by ascending
 * offset. read fills a range with padding and overlays the parts it touches. read_part copies
 * system-file bytes, generates seeded file bytes or reads a source file through one cached stream.
 */
#include "filesystem_image.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "byte_order.h"
#include "file_content.h"
#include "fst_builder.h"
#include "util/path_text.h"

namespace palmshore::image_builder {

namespace {

constexpr std::uint32_t wii_magic = 0x5D1C9EA3;
constexpr std::uint32_t gamecube_magic = 0xC2339F3D;

std::vector<std::uint8_t> make_bi2(const ImagePlan& spec) {
    std::vector<std::uint8_t> bi2(0x2000, 0);
    put_be32(&bi2[0x04], 0x01800000);  // simulated memory size: 24 MiB
    // The fourth character of the game ID picks the region value: J gives 0, E gives 1, K gives 4,
    // and any other character keeps 2.
    std::uint32_t region = 2;
    switch (spec.game_id[3]) {
        case 'J': region = 0; break;
        case 'E': region = 1; break;
        case 'K': region = 4; break;
        default: break;
    }
    put_be32(&bi2[0x18], region);
    return bi2;
}

std::vector<std::uint8_t> make_apploader() {
    constexpr std::uint32_t code_size = 0x1800;
    std::vector<std::uint8_t> apploader(0x20 + code_size, 0);
    std::memcpy(apploader.data(), "2026/01/01", 10);
    put_be32(&apploader[0x10], 0x81200000);
    put_be32(&apploader[0x14], code_size);
    put_be32(&apploader[0x18], 0);
    generated_bytes(0xA9910ADE4, 0, std::span(apploader).subspan(0x20));
    return apploader;
}

Result<std::vector<std::uint8_t>> make_dol(const ImagePlan& spec) {
    if (!spec.dol_file.empty()) {
        std::ifstream in(spec.dol_file, std::ios::binary);
        std::vector<std::uint8_t> dol((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Reading to the end sets both eof and fail, so only a failure without eof counts as a
        // read error.
        if (!in.good() && !in.eof())
            return fail(fmt::format("Cannot read {}: read error", path_text(spec.dol_file)));
        if (dol.size() < 0x100) return fail(fmt::format("{} is not a DOL file (too short)", path_text(spec.dol_file)));
        return dol;
    }
    const std::uint32_t text = spec.dol_text_size, data = 0x800;
    // Header, one text section and one data section back to back; with a text size of 0x1000 the
    // DOL is 0x100 + 0x1000 + 0x800 = 0x1900 bytes.
    std::vector<std::uint8_t> dol(0x100 + text + data, 0);
    put_be32(&dol[0x00], 0x100);                      // text 0 file offset
    put_be32(&dol[0x1C], 0x100 + text);               // data 0 file offset
    put_be32(&dol[0x48], 0x80004000);                 // text 0 address
    put_be32(&dol[0x64], 0x80004000 + text);          // data 0 address
    put_be32(&dol[0x90], text);
    put_be32(&dol[0xAC], data);
    put_be32(&dol[0xD8], 0x80004000 + text + data);   // BSS
    put_be32(&dol[0xDC], 0x1000);
    put_be32(&dol[0xE0], 0x80004000);                 // entry point
    generated_bytes(spec.dol_seed, 0, std::span(dol).subspan(0x100));
    return dol;
}

}  // namespace

std::vector<std::uint8_t> disc_header(const ImagePlan& spec, Console console) {
    std::vector<std::uint8_t> header(0x440, 0);
    std::memcpy(header.data(), spec.game_id.data(), std::min<std::size_t>(6, spec.game_id.size()));
    header[6] = spec.disc_number;
    header[7] = spec.revision;
    if (console == Console::Wii)
        put_be32(&header[0x18], wii_magic);
    else
        put_be32(&header[0x1C], gamecube_magic);
    std::memcpy(&header[0x20], spec.title.data(), std::min<std::size_t>(0x40, spec.title.size()));
    return header;
}

Result<FilesystemImage> FilesystemImage::build(const ImagePlan& spec_in, Console console) {
    if (auto ok = validate(spec_in); !ok) return fail(ok.error());
    FilesystemImage image(spec_in);
    ImagePlan& spec = image.spec_;
    if (spec.files.empty()) spec.files = default_tree();
    const unsigned shift = console == Console::Wii ? 2 : 0;

    image.boot_ = disc_header(spec, console);
    image.bi2_ = make_bi2(spec);
    image.apploader_ = make_apploader();
    auto dol = make_dol(spec);
    if (!dol) return fail(dol.error());
    image.dol_ = std::move(*dol);

    // The apploader is 0x1820 bytes, so the DOL starts at align_up(0x3C60, 0x100) = 0x3D00, and
    // the FST follows the DOL on the next 0x100 boundary.
    image.dol_offset_ = align_up(0x2440 + image.apploader_.size(), 0x100);
    image.fst_offset_ = align_up(image.dol_offset_ + image.dol_.size(), 0x100);

    // The FST's size does not depend on the file offsets, so it is built once to measure it and
    // again with the real offsets.
    auto fst = build_fst(spec.files, std::vector<std::uint64_t>(spec.files.size(), 0), shift);
    if (!fst) return fail(fst.error());
    // Files start at the first 0x8000 boundary after the FST, and each one is then aligned to
    // file_alignment.
    std::uint64_t position = align_up(image.fst_offset_ + fst->size(), 0x8000);
    image.file_offsets_.resize(spec.files.size());
    for (std::size_t i = 0; i < spec.files.size(); ++i) {
        position = align_up(position, spec.file_alignment);
        image.file_offsets_[i] = position;
        position += spec.files[i].size;
    }
    // A stored offset is a 32-bit word, shifted right by 2 on Wii, so the end of the last file
    // must stay within what that word can express.
    const std::uint64_t limit = console == Console::Wii ? (std::uint64_t{0xFFFFFFFF} << 2) : 0xFFFFFFFFu;
    if (position > limit) return fail("the files do not fit in the offsets a disc can address");
    fst = build_fst(spec.files, image.file_offsets_, shift);
    if (!fst) return fail(fst.error());
    image.fst_ = std::move(*fst);
    image.size_ = align_up(position, 0x8000);

    // These fields are filled only now, after the final FST exists; both FST size fields get its
    // size rounded up to 4 and shifted like the offsets.
    put_be32(&image.boot_[0x420], static_cast<std::uint32_t>(image.dol_offset_ >> shift));
    put_be32(&image.boot_[0x424], static_cast<std::uint32_t>(image.fst_offset_ >> shift));
    put_be32(&image.boot_[0x428], static_cast<std::uint32_t>(align_up(image.fst_.size(), 4) >> shift));
    put_be32(&image.boot_[0x42C], static_cast<std::uint32_t>(align_up(image.fst_.size(), 4) >> shift));

    // Parts are pushed in ascending offset order, which the binary search in read depends on.
    image.parts_.push_back({0, image.boot_.size(), image.boot_.data(), 0});
    image.parts_.push_back({0x440, image.bi2_.size(), image.bi2_.data(), 0});
    image.parts_.push_back({0x2440, image.apploader_.size(), image.apploader_.data(), 0});
    image.parts_.push_back({image.dol_offset_, image.dol_.size(), image.dol_.data(), 0});
    image.parts_.push_back({image.fst_offset_, image.fst_.size(), image.fst_.data(), 0});
    for (std::size_t i = 0; i < spec.files.size(); ++i)
        if (spec.files[i].size > 0) image.parts_.push_back({image.file_offsets_[i], spec.files[i].size, nullptr, i});
    return image;
}

Status FilesystemImage::read_part(const Part& part, std::uint64_t offset, std::span<std::uint8_t> out) {
    if (part.bytes != nullptr) {
        std::memcpy(out.data(), part.bytes + offset, out.size());
        return {};
    }
    const FileSpec& file = spec_.files[part.file];
    if (file.source.empty()) {
        generated_bytes(file.seed, offset, out);
        return {};
    }
    // One input stream stays open and is reopened only when another file is read; clear() drops
    // error flags left by an earlier failed read.
    if (source_index_ != part.file) {
        source_.close();
        source_.clear();
        source_.open(file.source, std::ios::binary);
        source_index_ = part.file;
    }
    source_.seekg(static_cast<std::streamoff>(offset));
    source_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!source_ || static_cast<std::size_t>(source_.gcount()) != out.size()) {
        // Forgetting the index makes the next read reopen the file instead of reusing a stream in
        // a failed state.
        source_index_ = static_cast<std::size_t>(-1);
        return fail(fmt::format("Cannot read {}: file is shorter than when the tree was listed", path_text(file.source)));
    }
    return {};
}

Status FilesystemImage::read(std::uint64_t offset, std::span<std::uint8_t> out) {
    // Padding first, then every part that overlaps the range on top of it.
    if (spec_.padding == Padding::Junk) {
        junk_.fill(offset, out);
    } else {
        std::fill(out.begin(), out.end(), 0);
    }
    const std::uint64_t end = offset + out.size();
    // upper_bound finds the first part starting after offset; stepping back one takes in a part
    // that starts before the range but may reach into it.
    auto it = std::upper_bound(parts_.begin(), parts_.end(), offset,
                               [](std::uint64_t at, const Part& part) { return at < part.offset; });
    if (it != parts_.begin()) --it;
    for (; it != parts_.end() && it->offset < end; ++it) {
        const std::uint64_t from = std::max(offset, it->offset);
        const std::uint64_t to = std::min(end, it->offset + it->size);
        // A part that ends before the range, such as the one stepped back to, is skipped.
        if (from >= to) continue;
        auto piece = out.subspan(from - offset, to - from);
        if (spec_.padding == Padding::Junk) {
            // A pressed disc pads the tail of a part to 4 bytes with zeros before the junk.
            const std::uint64_t padded = std::min(end, align_up(it->offset + it->size, 4));
            // A part ending at 0x1002 has bytes 0x1002 and 0x1003 zeroed when they fall inside the
            // range.
            if (padded > to) std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(to - offset), padded - to, 0);
        }
        if (auto ok = read_part(*it, from - it->offset, piece); !ok) return ok;
    }
    return {};
}

}  // namespace palmshore::image_builder
