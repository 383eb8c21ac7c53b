/*
 * Writes a WIA file whose single LZMA2 group holds the whole disc as raw data. The disc is a
 * header, a one-entry partition table at 0x40000 and zeros; lzma2 compresses it piece by piece.
 * The raw-data table and group table are compressed the same way. Two headers then record sizes,
 * offsets and SHA-1 digests of what follows. The layout is h1 at 0, h2 at 0x48, the group at
 * 0x200, then both tables, each 4-aligned. The property byte stored in h2 comes from the plan and
 * does not depend on the 1 MiB dictionary the encoder used.
 */
#include "lzma_wia.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "crypto.h"
#include "byte_order.h"
#include "output_file.h"

namespace palmshore::image_builder {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores the value big-endian into a buffer that is already sized; at+4 must lie within out.
void put32(Bytes& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

void put64(Bytes& out, std::size_t at, std::uint64_t value) {
    put32(out, at, static_cast<std::uint32_t>(value >> 32));
    put32(out, at + 4, static_cast<std::uint32_t>(value));
}

// Raw LZMA2 (no container) of `size` bytes that `fill` produces a piece at a time. The encoder's
// own dictionary is small; a decoder may declare any larger one.
template <typename Fill>
Result<Bytes> lzma2(std::uint64_t size, Fill fill) {
    // Input is pulled through fill(offset, span) at most 1 MiB at a time, and output is collected
    // in 64 KiB steps until LZMA_STREAM_END. The stream is ended on both success and error paths.
    lzma_options_lzma options{};
    if (lzma_lzma_preset(&options, 0)) return fail("cannot set up LZMA2");
    // Preset 0 is adjusted to a 1 MiB dictionary, fast mode and 273, the longest nice_len the
    // encoder accepts.
    options.dict_size = 1 << 20;
    options.mode = LZMA_MODE_FAST;
    options.nice_len = 273;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK) return fail("cannot start LZMA2");
    Bytes out, piece(1 << 20), buffer(1 << 16);
    std::uint64_t done = 0;
    lzma_ret ret = LZMA_OK;
    while (ret != LZMA_STREAM_END) {
        // A new piece is filled only after the encoder has consumed all of the previous one.
        if (stream.avail_in == 0 && done < size) {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), size - done));
            fill(done, std::span(piece).first(n));
            stream.next_in = piece.data();
            stream.avail_in = n;
            done += n;
        }
        stream.next_out = buffer.data();
        stream.avail_out = buffer.size();
        // done == size means every input byte has been handed over (or size was 0), so LZMA_FINISH
        // is passed and the encoder flushes until it returns LZMA_STREAM_END.
        ret = lzma_code(&stream, done == size ? LZMA_FINISH : LZMA_RUN);
        if (ret != LZMA_OK && ret != LZMA_STREAM_END) {
            lzma_end(&stream);
            return fail("LZMA2 encoding failed");
        }
        // next_out shows how far the encoder wrote into buffer in this call, which may be zero
        // bytes.
        out.insert(out.end(), buffer.data(), stream.next_out);
    }
    lzma_end(&stream);
    return out;
}

}  // namespace

Status write_lzma_wia(const LzmaWiaPlan& plan, const std::filesystem::path& out) {
    const std::uint64_t disc_size = plan.chunk_size;
    // The chunk is the whole disc, so it must be a multiple of 0x200000 and must hold
    // partition_offset plus 0x1000. The defaults 0x60000000 and 0x50000000 pass.
    if (disc_size % 0x200000 != 0 || plan.partition_offset + 0x1000 > disc_size || disc_size > 0xFFFFFFFF)
        return fail("the chunk must be a multiple of 2 MiB below 4 GiB, with the partition inside it");

    // The disc: a Wii header, the partition table at 0x40000 with one game partition, zeros.
    Bytes head(0x80, 0);
    std::memcpy(head.data(), "RTQP4K", 6);
    put32(head, 0x18, 0x5D1C9EA3);
    Bytes table(0x28, 0);
    put32(table, 0x00, 1);
    // Offsets in the table are stored divided by 4. The partition entries start at 0x40020, and
    // the single entry there holds the game partition offset.
    put32(table, 0x04, 0x40020 >> 2);
    put32(table, 0x20, static_cast<std::uint32_t>(plan.partition_offset >> 2));
    // Produces any window [at, at+piece.size()) of the disc: zeros, plus whichever header and
    // table bytes fall inside. A piece that straddles 0x40000 still gets its share of the table.
    auto disc_bytes = [&](std::uint64_t at, std::span<std::uint8_t> piece) {
        std::fill(piece.begin(), piece.end(), std::uint8_t{0});
        auto copy = [&](std::uint64_t where, const Bytes& bytes) {
            for (std::size_t i = 0; i < bytes.size(); ++i)
                if (where + i >= at && where + i < at + piece.size()) piece[where + i - at] = bytes[i];
        };
        copy(0, head);
        copy(0x40000, table);
    };
    // All disc_size bytes pass through the encoder here; for the default 0x60000000 that is 1536
    // pieces of 1 MiB.
    auto group = lzma2(disc_size, disc_bytes);
    if (!group) return fail(group.error());

    // Tables: one raw-data entry for the whole disc after the header copy, one group entry.
    const std::uint64_t group_at = 0x200;
    Bytes raw_entry(0x18, 0);
    // The entry covers disc bytes from 0x80 to the end, starting at group 0 with one group. The
    // first 0x80 bytes are the header copy kept in h2.
    put64(raw_entry, 0x00, 0x80);
    put64(raw_entry, 0x08, disc_size - 0x80);
    put32(raw_entry, 0x10, 0);
    put32(raw_entry, 0x14, 1);
    Bytes group_entry(8, 0);
    // Group offsets are stored divided by 4, so the group must start 4-aligned. 0x200 lies past h1
    // and h2, which end at 0x48 + 0xDC = 0x124.
    put32(group_entry, 0, static_cast<std::uint32_t>(group_at >> 2));
    put32(group_entry, 4, static_cast<std::uint32_t>(group->size()));
    // The returned fill refers to bytes, so the buffer must outlive the lzma2 call that uses it.
    auto from = [](const Bytes& bytes) {
        return [&bytes](std::uint64_t at, std::span<std::uint8_t> piece) {
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), piece.size(), piece.begin());
        };
    };
    auto raw_table = lzma2(raw_entry.size(), from(raw_entry));
    auto group_table = lzma2(group_entry.size(), from(group_entry));
    if (!raw_table || !group_table) return fail("LZMA2 encoding failed");
    // Each table starts at the next 4-aligned offset after what precedes it, and the file ends
    // right after the group table.
    const std::uint64_t raw_at = align_up(group_at + group->size(), 4);
    const std::uint64_t group_table_at = align_up(raw_at + raw_table->size(), 4);
    const std::uint64_t file_size = group_table_at + group_table->size();

    Bytes h2(0xDC, 0);
    put32(h2, 0x00, 2);  // Wii
    put32(h2, 0x04, 4);  // LZMA2
    put32(h2, 0x08, 9);
    put32(h2, 0x0C, static_cast<std::uint32_t>(plan.chunk_size));
    std::copy(head.begin(), head.end(), h2.begin() + 0x10);
    put32(h2, 0x94, 0x30);
    put64(h2, 0x98, 0x200);  // no partition entries: the game is raw data to the reader
    // With zero partition entries, the stored digest is the SHA-1 of empty input.
    const Sha1Digest no_entries = sha1({});
    std::copy(no_entries.begin(), no_entries.end(), h2.begin() + 0xA0);
    put32(h2, 0xB4, 1);
    put64(h2, 0xB8, raw_at);
    put32(h2, 0xC0, static_cast<std::uint32_t>(raw_table->size()));
    put32(h2, 0xC4, 1);
    put64(h2, 0xC8, group_table_at);
    put32(h2, 0xD0, static_cast<std::uint32_t>(group_table->size()));
    h2[0xD4] = 1;
    // The property byte is written exactly as the plan gives it, whatever dictionary the encoder
    // used.
    h2[0xD5] = plan.dictionary_property;

    Bytes h1(0x48, 0);
    std::memcpy(h1.data(), "WIA\x01", 4);
    put32(h1, 0x04, 0x01000000);
    put32(h1, 0x08, 0x01000000);
    // h1 holds h2's size and SHA-1, then its own SHA-1 over its first 0x34 bytes. h2 must
    // therefore be complete first, and h1's own digest must be computed last.
    put32(h1, 0x0C, static_cast<std::uint32_t>(h2.size()));
    const Sha1Digest h2_hash = sha1(h2);
    std::copy(h2_hash.begin(), h2_hash.end(), h1.begin() + 0x10);
    put64(h1, 0x24, disc_size);
    put64(h1, 0x2C, file_size);
    const Sha1Digest h1_hash = sha1(std::span(h1).first(0x34));
    std::copy(h1_hash.begin(), h1_hash.end(), h1.begin() + 0x34);

    auto file = OutputFile::create(out);
    if (!file) return fail(file.error());
    // Each buffer is written at its offset. finish is given file_size so the file ends right after
    // the group table.
    for (auto [at, bytes] : {std::pair{std::uint64_t{0}, &h1}, std::pair{std::uint64_t{0x48}, &h2},
                             std::pair{group_at, &*group}, std::pair{raw_at, &*raw_table},
                             std::pair{group_table_at, &*group_table}})
        if (auto ok = file->write_at(at, *bytes); !ok) return ok;
    return file->finish(file_size);
}

}  // namespace palmshore::image_builder
