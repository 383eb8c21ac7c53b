/*
 * Collects a Wii partition's system files as byte blocks. The ticket is copied from the parsed
 * header, while the TMD, certificate chain and H3 table are read raw from the disc at the header's
 * offset plus each area's offset. If checking is asked for, the hash check is started with the H3
 * table before any data is read. boot.bin, bi2.bin, the apploader, main.dol and fst.bin are then
 * read through the partition in that order, with sizes taken from blocks already read. After each
 * file the partition's damage report is taken, so every report belongs to the file just read.
 */
#include "disc/partition_files.h"

#include <algorithm>

#include <fmt/format.h>

#include "disc/byte_order.h"

namespace palmshore::disc {
namespace {

// Checks the size cap before the bounds and writes the bounds test so offset + size cannot
// overflow; only then is the buffer allocated.
Result<Bytes> read_block(WiiPartition& partition, std::string_view name, std::uint64_t offset, std::uint64_t size) {
    if (size > max_system_file_size) return fail(fmt::format("{} is too large ({} bytes)", name, size));
    if (offset > partition.data_size() || size > partition.data_size() - offset)
        return fail(fmt::format("{} lies past the end of the partition", name));
    Bytes bytes(static_cast<std::size_t>(size));
    if (auto read = partition.read(offset, bytes); !read) return fail(read.error());
    return bytes;
}

// Reads disc bytes without the partition's decryption and without a bounds check of its own.
Result<Bytes> read_raw(DiscReader& reader, std::uint64_t offset, std::uint64_t size) {
    Bytes bytes(static_cast<std::size_t>(size));
    if (auto read = reader.read(offset, bytes); !read) return fail(read.error());
    return bytes;
}

}  // namespace

// The section table has 18 entries: offsets are the big-endian words from 0x00 and sizes the words
// from 0x90. An entry with size 0 is ignored even if its offset is set, e.g. one section at 0x100
// with size 0x2000 gives 0x2100.
std::uint64_t dol_size(std::span<const std::uint8_t, 0x100> header) {
    std::uint64_t end = 0x100;
    for (int section = 0; section < 18; ++section) {
        std::uint64_t offset = load_be32(&header[4 * section]);
        std::uint64_t size = load_be32(&header[0x90 + 4 * section]);
        if (size != 0) end = std::max(end, offset + size);
    }
    return end;
}

Result<PartitionFiles> read_partition_files(WiiPartition& partition, DiscReader& reader, bool check,
                                           unsigned hash_threads) {
    PartitionFiles files;
    // The header reader has already checked these areas against the disc size.
    const PartitionHeader& header = partition.header();
    files.ticket = Bytes(header.ticket.begin(), header.ticket.end());
    struct Signature {
        std::optional<Bytes>& slot;
        std::uint64_t offset, size;
    };
    const Signature signatures[] = {
        {files.tmd, header.tmd_offset, header.tmd_size},
        {files.cert, header.cert_offset, header.cert_size},
        {files.h3, header.h3_offset, header.h3_offset == 0 ? 0 : h3_table_size},
    };
    for (const Signature& signature : signatures) {
        if (signature.size == 0) continue;
        auto bytes = read_raw(reader, header.offset + signature.offset, signature.size);
        if (!bytes) return fail(bytes.error());
        // Areas of size 0 leave their optional empty.
        signature.slot = std::move(*bytes);
    }
    // Checking needs the H3 table as well as the flag and the partition's hashes, and it starts
    // before any system file is read.
    if (check && partition.has_hashes() && files.h3)
        if (auto checking = partition.check_hashes(*files.h3, hash_threads); !checking) return fail(checking.error());
    // Adds the file under sys/ when take_damage() returns true, so this must run right after each
    // file's read.
    auto note_damage = [&](std::string_view name) {
        if (partition.take_damage()) files.damaged.push_back("sys/" + std::string(name));
    };

    auto boot = read_block(partition, "boot.bin", 0, boot_size);
    if (!boot) return fail(boot.error());
    files.boot = std::move(*boot);
    note_damage("boot.bin");
    auto bi2 = read_block(partition, "bi2.bin", boot_size, bi2_size);
    if (!bi2) return fail(bi2.error());
    files.bi2 = std::move(*bi2);
    note_damage("bi2.bin");

    auto apploader_header = read_block(partition, "the apploader", apploader_offset, 0x20);
    if (!apploader_header) return fail(apploader_header.error());
    // The apploader is its 0x20-byte header plus the two sizes stored at 0x14 and 0x18, e.g.
    // 0x1000 and 0x200 give 0x1220.
    std::uint64_t apploader_size =
        0x20 + std::uint64_t{load_be32(&(*apploader_header)[0x14])} + load_be32(&(*apploader_header)[0x18]);
    auto apploader = read_block(partition, "the apploader", apploader_offset, apploader_size);
    if (!apploader) return fail(apploader.error());
    files.apploader = std::move(*apploader);
    note_damage("apploader.img");

    // The DOL's offset comes from the word at 0x420 of boot.bin.
    std::uint64_t dol_offset = load_shifted(&files.boot[0x420]);
    auto dol_header = read_block(partition, "main.dol", dol_offset, 0x100);
    if (!dol_header) return fail(dol_header.error());
    // The first 0x100 bytes are read only to size the DOL; the whole file is then read again from
    // the same offset.
    auto dol = read_block(partition, "main.dol", dol_offset, dol_size(std::span<const std::uint8_t, 0x100>(*dol_header)));
    if (!dol) return fail(dol.error());
    files.main_dol = std::move(*dol);
    note_damage("main.dol");

    // fst.bin's offset and size come from the words at 0x424 and 0x428 of boot.bin.
    auto fst = read_block(partition, "fst.bin", load_shifted(&files.boot[0x424]), load_shifted(&files.boot[0x428]));
    if (!fst) return fail(fst.error());
    files.fst = std::move(*fst);
    note_damage("fst.bin");
    return files;
}

}  // namespace palmshore::disc
