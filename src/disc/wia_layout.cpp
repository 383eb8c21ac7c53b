/*
 * Parses and validates the header and tables of a WIA or RVZ file into a Layout. read_layout reads
 * header 1 and checks its SHA-1, version, file size and disc size, then reads header 2, checks its
 * SHA-1 and takes the compression method and chunk size from it. It then decodes the group table,
 * the partition table and the raw data table, in that order, since the later tables refer to
 * groups by index. Every offset and count taken from the file is checked against the file size,
 * the disc size or the group table before it is used, and the first failure ends the parse with a
 * message.
 */
#include "disc/wia_layout.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <fmt/core.h>

#include "disc/wia_compression.h"

namespace palmshore::disc::wia {

namespace {

// Rounds the quotient up, so a partial chunk still needs its own group: div_ceil(5, 2) is 3 and
// div_ceil(4, 2) is 2.
std::uint64_t div_ceil(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0); }

// The largest exception list: a u16 count of 22-byte entries.
constexpr std::uint64_t max_exception_list = 2 + 0xFFFFull * exception_size;

Status check_header1(const Header1& h1, std::uint64_t file_size) {
    // Hashes the struct's own bytes, and only the first header1_hashed_size of them, before any
    // field is trusted.
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(&h1), sizeof h1);
    auto digest = sha1(bytes.first(header1_hashed_size));
    if (std::memcmp(digest.data(), h1.header1_sha1, sha1_size) != 0) return fail("header 1 SHA-1 mismatch");
    std::uint32_t magic = be(h1.magic);
    // RVZ and WIA each have their own oldest accepted version.
    std::uint32_t oldest = magic == rvz_magic ? rvz_oldest_version : wia_oldest_version;
    // Rejects a file that declares it needs a newer reader, or that is older than this format's
    // oldest accepted version.
    if (be(h1.version_compatible) > reader_version || be(h1.version) < oldest)
        return fail(fmt::format("unsupported {} version {:08x}", magic == rvz_magic ? "RVZ" : "WIA", be(h1.version)));
    if (be(h1.file_size) != file_size)
        return fail(fmt::format("file size is {} bytes but the header says {}", file_size, be(h1.file_size)));
    std::uint64_t disc_size = be(h1.iso_size);
    // Disc sizes below 0x80 bytes or above max_disc_size are rejected.
    if (disc_size < 0x80 || disc_size > max_disc_size) return fail(fmt::format("bad disc size {}", disc_size));
    return {};
}

Status check_method(Layout& layout, const Header2& h2) {
    std::uint32_t method = be(h2.compression);
    // RVZ accepts methods 0 and 2 to 5, and WIA accepts 0 to 4.
    bool allowed = layout.rvz ? (method <= 5 && method != 1) : method <= 4;
    if (!allowed) return fail(fmt::format("unsupported compression method {}", method));
    layout.method = static_cast<Method>(method);
    // Clamped to the field's capacity, so assign never reads past compressor_data.
    std::size_t used = std::min<std::size_t>(h2.compressor_data_size, sizeof h2.compressor_data);
    layout.compressor_data.assign(h2.compressor_data, h2.compressor_data + used);
    if (auto ok = check_compressor_data(layout.method, layout.compressor_data); !ok) return ok;

    std::uint64_t c = be(h2.chunk_size);
    // A chunk normally holds a whole number of hash groups.
    bool chunk_ok = c != 0 && c % hash_group_size == 0;
    // RVZ also allows a power-of-two chunk from one cluster up to just below a hash group.
    if (layout.rvz && !chunk_ok) chunk_ok = c >= cluster_size && c < hash_group_size && std::has_single_bit(c);
    if (!chunk_ok) return fail(fmt::format("bad chunk size {}", c));
    if (layout.rvz && c > max_rvz_chunk_size) return fail(fmt::format("chunk size {} is too large", c));
    layout.chunk_size = c;
    // Partition data keeps only the data part of each cluster: a chunk of two clusters holds 2 *
    // cluster_data_size bytes of partition data.
    layout.partition_chunk_size = c / cluster_size * cluster_data_size;
    // A chunk smaller than a hash group still gets one exception list.
    layout.exception_lists = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, c / hash_group_size));
    return {};
}

// Reads a stored table (at most the file's size, checked) and decodes it to `decoded_size` bytes.
Result<std::vector<std::uint8_t>> read_table(WiaFile& file, const Layout& layout, std::uint64_t offset,
                                             std::uint64_t stored_size, std::uint64_t decoded_size,
                                             const char* name) {
    std::vector<std::uint8_t> decoded(decoded_size);
    // An empty table needs no read, so its offset and stored size are not checked.
    if (decoded_size == 0) return decoded;
    // The comparison is written as stored_size > size - offset so that offset + stored_size cannot
    // overflow.
    if (offset > file.size() || stored_size > file.size() - offset)
        return fail(fmt::format("{} table lies past the end of the file", name));
    std::vector<std::uint8_t> stored(stored_size);
    if (auto got = file.read_at(offset, stored); !got) return fail(fmt::format("{} table: {}", name, got.error()));
    std::unique_ptr<StreamDecoder> decoder;
    // No decoder is made for none and purge, and decode_table then gets a null decoder.
    if (layout.method != Method::none && layout.method != Method::purge) {
        auto made = make_stream_decoder(layout.method, layout.compressor_data, decoded_size);
        if (!made) return fail(made.error());
        decoder = std::move(*made);
    }
    if (auto done = decode_table(layout.method, decoder.get(), stored, decoded); !done)
        return fail(fmt::format("{} table: {}", name, done.error()));
    return decoded;
}

Status check_groups(const Layout& layout, std::uint32_t first, std::uint32_t count, std::uint64_t needed,
                    std::string_view what, std::size_t index) {
    // Uses the same overflow-free form as the file checks, so first + count cannot wrap.
    if (first > layout.groups.size() || count > layout.groups.size() - first)
        return fail(fmt::format("{} entry {} points past the group table", what, index));
    // Extra groups are allowed, but too few to cover the region fails.
    if (count < needed) return fail(fmt::format("{} entry {} has {} groups, needs {}", what, index, count, needed));
    return {};
}

Status read_partitions(WiaFile& file, Layout& layout, const Header2& h2) {
    std::uint64_t count = be(h2.partition_count);
    std::uint64_t entry_size = be(h2.partition_entry_size);
    std::uint64_t offset = be(h2.partition_offset);
    // A file with no partition entries is valid and leaves partitions empty.
    if (count == 0) return {};
    // Testing count > size / entry_size first guarantees count * entry_size fits in the file size,
    // so that product cannot overflow in the checks and allocation that follow.
    if (entry_size == 0 || count > file.size() / entry_size || offset > file.size() ||
        count * entry_size > file.size() - offset)
        return fail("partition table lies past the end of the file");
    std::vector<std::uint8_t> bytes(count * entry_size);
    if (auto got = file.read_at(offset, bytes); !got) return fail(fmt::format("partition table: {}", got.error()));
    // The SHA-1 covers the whole raw table, including any fields past sizeof entry.
    if (std::memcmp(sha1(bytes).data(), h2.partition_sha1, sha1_size) != 0)
        return fail("partition table SHA-1 mismatch");

    for (std::size_t i = 0; i < count; ++i) {
        // Shorter entries are zero-extended, longer ones have extra fields this reader ignores.
        PartitionEntry entry{};
        std::memcpy(&entry, bytes.data() + i * entry_size, std::min<std::uint64_t>(entry_size, sizeof entry));
        PartitionDataEntry pd[2];
        for (int k = 0; k < 2; ++k)
            pd[k] = {be(entry.data[k].first_cluster), be(entry.data[k].cluster_count), be(entry.data[k].group_index),
                     be(entry.data[k].group_count)};
        std::uint64_t first0 = pd[0].first_cluster;
        std::uint64_t total = pd[0].cluster_count;
        // The partition spans from the first data entry to the end of the second, gaps included:
        // first clusters 10 and 20 with counts 5 and 3 give total 20 - 10 + 3 = 13.
        if (pd[1].cluster_count != 0) {
            if (pd[1].first_cluster < first0 + pd[0].cluster_count)
                return fail(fmt::format("partition entry {} has overlapping data entries", i));
            total = pd[1].first_cluster - first0 + pd[1].cluster_count;
        }
        // An entry with no clusters adds no partition.
        if (total == 0) continue;
        PartitionLayout part;
        part.disc_begin = first0 * cluster_size;
        part.disc_end = (first0 + total) * cluster_size;
        part.data_size = total * cluster_data_size;
        if (part.disc_end > layout.disc_size)
            return fail(fmt::format("partition entry {} lies past the end of the disc", i));
        for (int k = 0; k < 2; ++k) {
            if (pd[k].cluster_count == 0) continue;
            PartitionRegion region;
            // Region offsets count data bytes from the partition's first cluster, not disc bytes.
            region.begin = (pd[k].first_cluster - first0) * cluster_data_size;
            region.end = region.begin + std::uint64_t{pd[k].cluster_count} * cluster_data_size;
            region.first_group = pd[k].group_index;
            region.group_count = pd[k].group_count;
            // One group per partition_chunk_size of region data, rounded up.
            std::uint64_t needed = div_ceil(region.end - region.begin, layout.partition_chunk_size);
            if (auto ok = check_groups(layout, region.first_group, region.group_count, needed, "partition data", i); !ok)
                return ok;
            part.regions[part.region_count++] = region;
        }
        layout.partitions.push_back(part);
    }
    // Sorting by start lets the loop below find any overlap by comparing neighbours only.
    std::sort(layout.partitions.begin(), layout.partitions.end(),
              [](const PartitionLayout& a, const PartitionLayout& b) { return a.disc_begin < b.disc_begin; });
    for (std::size_t i = 1; i < layout.partitions.size(); ++i)
        if (layout.partitions[i].disc_begin < layout.partitions[i - 1].disc_end)
            return fail("partition entries overlap");
    return {};
}

Status read_raw_entries(WiaFile& file, Layout& layout, const Header2& h2) {
    std::uint32_t count = be(h2.raw_data_count);
    // Capping the count bounds the table size and the group-count limit in read_group_entries.
    if (count > max_raw_entries) return fail(fmt::format("bad raw data entry count {}", count));
    auto table = read_table(file, layout, be(h2.raw_data_offset), be(h2.raw_data_stored_size),
                            std::uint64_t{count} * sizeof(RawDataEntry), "raw data");
    if (!table) return fail(table.error());
    for (std::size_t i = 0; i < count; ++i) {
        auto entry = load<RawDataEntry>(std::span(*table).subspan(i * sizeof(RawDataEntry)));
        RawRegion region;
        region.begin = be(entry.offset);
        std::uint64_t size = be(entry.size);
        // Bounds are checked before the zero-size skip, so even an empty entry must lie inside the
        // disc.
        if (region.begin > layout.disc_size || size > layout.disc_size - region.begin)
            return fail(fmt::format("raw data entry {} lies past the end of the disc", i));
        if (size == 0) continue;
        region.end = region.begin + size;
        // The mask rounds down to a cluster boundary: with a cluster of 0x8000, begin 0x8123 gives
        // base 0x8000.
        region.base = region.begin & ~(cluster_size - 1);
        region.first_group = be(entry.group_index);
        region.group_count = be(entry.group_count);
        // Groups cover the region from base, so the rounded-down part counts toward the needed
        // groups.
        std::uint64_t needed = div_ceil(region.end - region.base, layout.chunk_size);
        if (auto ok = check_groups(layout, region.first_group, region.group_count, needed, "raw data", i); !ok)
            return ok;
        layout.raw.push_back(region);
    }
    // Raw regions are sorted by start, and no overlap check is made here.
    std::sort(layout.raw.begin(), layout.raw.end(),
              [](const RawRegion& a, const RawRegion& b) { return a.begin < b.begin; });
    return {};
}

Status read_group_entries(WiaFile& file, Layout& layout, const Header2& h2) {
    std::uint64_t count = be(h2.group_count);
    // Each group covers at least one chunk of partition data, apart from the short last group
    // of every entry.
    std::uint64_t limit = layout.disc_size / layout.partition_chunk_size + 2 * max_raw_entries + 16;
    // Rejecting a huge count here keeps the table allocation bounded.
    if (count > limit) return fail(fmt::format("bad group count {}", count));
    std::size_t entry_size = layout.rvz ? sizeof(RvzGroupEntry) : sizeof(WiaGroupEntry);
    auto table = read_table(file, layout, be(h2.group_offset), be(h2.group_stored_size), count * entry_size, "group");
    if (!table) return fail(table.error());
    layout.groups.resize(count);
    std::uint64_t packed_limit = 2 * layout.chunk_size + 0x10000;
    std::uint64_t largest_packed = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::span<const std::uint8_t> bytes = std::span(*table).subspan(i * entry_size);
        GroupEntry& group = layout.groups[i];
        if (layout.rvz) {
            auto entry = load<RvzGroupEntry>(bytes);
            std::uint32_t stored = be(entry.stored_size);
            // In RVZ the top bit of the stored size marks a compressed group, and the low 31 bits
            // are the size.
            group.compressed = (stored & 0x80000000u) != 0;
            group.stored_size = stored & 0x7FFFFFFFu;
            group.packed_size = be(entry.packed_size);
            // Offsets are stored divided by four.
            group.offset = std::uint64_t{be(entry.offset_div4)} * 4;
        } else {
            auto entry = load<WiaGroupEntry>(bytes);
            group.stored_size = be(entry.stored_size);
            group.offset = std::uint64_t{be(entry.offset_div4)} * 4;
        }
        // Groups with a stored size of 0 have nothing in the file, so their offset is not checked.
        if (group.stored_size != 0 && (group.offset > file.size() || group.stored_size > file.size() - group.offset))
            return fail(fmt::format("group {} lies past the end of the file", i));
        // Any packed size above two chunks plus 0x10000 bytes is rejected.
        if (group.packed_size > packed_limit) return fail(fmt::format("group {} has a bad packed size", i));
        largest_packed = std::max<std::uint64_t>(largest_packed, group.packed_size);
    }
    // max_stream bounds one group's stored input: every exception list at its largest, plus the
    // larger of a chunk and the largest packed size.
    layout.max_stream = layout.exception_lists * max_exception_list + std::max(layout.chunk_size, largest_packed);
    return {};
}

}  // namespace

Result<Layout> read_layout(WiaFile& file) {
    // Checked before reading, so the read at offset 0 is always a full Header1.
    if (file.size() < sizeof(Header1)) return fail("file is too short for a WIA/RVZ header");
    std::array<std::uint8_t, sizeof(Header1)> h1_bytes;
    if (auto got = file.read_at(0, h1_bytes); !got) return fail(got.error());
    auto h1 = load<Header1>(h1_bytes);
    std::uint32_t magic = be(h1.magic);
    if (magic != wia_magic && magic != rvz_magic) return fail("not a WIA or RVZ file");
    if (auto ok = check_header1(h1, file.size()); !ok) return fail(ok.error());

    Layout layout;
    layout.rvz = magic == rvz_magic;
    layout.disc_size = be(h1.iso_size);

    std::uint64_t h2_size = be(h1.header2_size);
    // The upper bound keeps header 2 within the file after header 1.
    if (h2_size < header2_min_size || h2_size > file.size() - sizeof(Header1)) return fail("bad header 2 size");
    std::vector<std::uint8_t> h2_bytes(h2_size);
    if (auto got = file.read_at(sizeof(Header1), h2_bytes); !got) return fail(got.error());
    if (std::memcmp(sha1(h2_bytes).data(), h1.header2_sha1, sha1_size) != 0) return fail("header 2 SHA-1 mismatch");
    // The SHA-1 was checked over the stored bytes. The zero padding only lets load read a whole
    // Header2 when the stored header is shorter, and those fields then read as zero.
    h2_bytes.resize(std::max<std::size_t>(h2_size, sizeof(Header2)), 0);
    auto h2 = load<Header2>(h2_bytes);
    // Compressor data must fit in the stored bytes past header2_min_size.
    if (h2.compressor_data_size > h2_size - header2_min_size) return fail("bad compressor data size");

    if (auto ok = check_method(layout, h2); !ok) return fail(ok.error());
    std::memcpy(layout.disc_head.data(), h2.disc_head, layout.disc_head.size());
    // Partition entries refer to groups, so the group table comes first.
    if (auto ok = read_group_entries(file, layout, h2); !ok) return fail(ok.error());
    if (auto ok = read_partitions(file, layout, h2); !ok) return fail(ok.error());
    // Raw entries are also checked against the group table, so they too must come after it.
    if (auto ok = read_raw_entries(file, layout, h2); !ok) return fail(ok.error());
    return layout;
}

}  // namespace palmshore::disc::wia
