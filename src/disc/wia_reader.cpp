/*
 * Serves disc reads from a WIA or RVZ image by turning disc or partition-data offsets into group
 * requests for the GroupCache. open() reads and checks the layout once and shares it as const, and
 * clone() reopens the file with that same layout and a fresh cache. read() walks a range step by
 * step: the disc head kept in the layout, then raw regions, then zeros for gaps, and it refuses
 * partition data areas. read_partition_data() and hash_exceptions() first resolve a partition
 * header offset through find_partition(). hash_exceptions() expects the cache to still hold the
 * lists of the group just read, and otherwise decodes them with its own GroupStream.
 */
#include "disc/wia_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <fmt/core.h>

#include "disc/wia_compression.h"
#include "disc/wia_format.h"

namespace palmshore::disc {

using namespace wia;

namespace {

// Offset of the u32 partition-header field that holds the data area's offset divided by 4.
// find_partition() shifts the field left by 2 to get the offset back.
constexpr std::uint64_t partition_data_offset_field = 0x2B8;  // in the partition header, u32>>2

}  // namespace

// Group k of a region, if the region has one.
GroupRequest WiaReader::raw_group(const RawRegion& region, std::uint64_t k) const {
    // Raw groups count from base, the cluster-aligned start, not from begin. The last group is cut
    // at region.end. For example, base 0x8000, chunk 0x200000 and end 0x250000 give group 1 at
    // 0x208000 with 0x48000 bytes. Raw data carries no exception lists, hence the 0.
    std::uint64_t start = region.base + k * layout_->chunk_size;
    return GroupRequest{static_cast<std::uint32_t>(region.first_group + k),
                        start,
                        std::min(layout_->chunk_size, region.end - start),
                        0,
                        layout_->chunk_size,
                        region.end};
}

GroupRequest WiaReader::partition_group(const PartitionRegion& region, std::uint64_t k) const {
    // Partition groups count from region.begin, with no cluster rounding. They carry the layout's
    // exception list count, since those lists open each partition group.
    std::uint64_t start = region.begin + k * layout_->partition_chunk_size;
    return GroupRequest{static_cast<std::uint32_t>(region.first_group + k),
                        start,
                        std::min(layout_->partition_chunk_size, region.end - start),
                        layout_->exception_lists,
                        layout_->partition_chunk_size,
                        region.end};
}

bool WiaReader::probe(std::span<const std::uint8_t> head) {
    if (head.size() < 4) return false;
    std::uint32_t magic = load_be32(head.data());
    if (magic != wia_magic && magic != rvz_magic) return false;
    // A head too short for header 1 passes on the magic alone, and read_layout() checks the hashes
    // later.
    if (head.size() < sizeof(Header1)) return true;
    // Header 1 stores the SHA-1 of its first header1_hashed_size bytes right after them.
    auto digest = sha1(head.first(header1_hashed_size));
    return std::memcmp(digest.data(), head.data() + header1_hashed_size, sha1_size) == 0;
}

Result<std::unique_ptr<DiscReader>> WiaReader::open(const std::filesystem::path& path) {
    auto file = WiaFile::open(path);
    if (!file) return fail(file.error());
    auto layout = read_layout(*file);
    if (!layout) return fail(layout.error());
    // Made const and shared so that clones reuse the checked tables instead of reading them again.
    auto shared = std::make_shared<const Layout>(std::move(*layout));
    return std::unique_ptr<DiscReader>(new WiaReader(std::move(shared), std::move(*file)));
}

// groups_ may use layout_ and file_ here because both are declared, and therefore initialized,
// before it.
WiaReader::WiaReader(std::shared_ptr<const Layout> layout, WiaFile file)
    : layout_(std::move(layout)), file_(std::move(file)), groups_(*layout_, file_) {}

Result<std::unique_ptr<DiscReader>> WiaReader::clone() const {
    // Each clone gets its own file handle and cache; only the const layout is shared.
    auto file = WiaFile::open(file_.path());
    if (!file) return fail(file.error());
    // A different size means the shared layout may no longer describe the file, so the clone is
    // refused.
    if (file->size() != file_.size()) return fail("the file changed while it was open");
    return std::unique_ptr<DiscReader>(new WiaReader(layout_, std::move(*file)));
}

Status WiaReader::read(std::uint64_t offset, std::span<std::uint8_t> out) {
    const Layout& layout = *layout_;
    // Two comparisons keep offset + size from overflowing. A zero-byte read at disc_size passes.
    if (offset > layout.disc_size || out.size() > layout.disc_size - offset)
        return fail(fmt::format("read of {} bytes at {} goes past the end of the disc", out.size(), offset));
    std::size_t done = 0;
    while (done < out.size()) {
        std::uint64_t at = offset + done;
        std::size_t left = out.size() - done;
        std::uint8_t* dst = out.data() + done;
        // The first 0x80 disc bytes come from the copy in the layout, not from a group.
        if (at < layout.disc_head.size()) {
            std::size_t n = std::min<std::uint64_t>(left, layout.disc_head.size() - at);
            std::memcpy(dst, layout.disc_head.data() + at, n);
            done += n;
            continue;
        }
        // upper_bound gives the first partition starting after at. Since partitions are sorted by
        // disc_begin, only the one before it can contain at.
        auto part = std::upper_bound(layout.partitions.begin(), layout.partitions.end(), at,
                                     [](std::uint64_t x, const PartitionLayout& p) { return x < p.disc_begin; });
        if (part != layout.partitions.begin() && at < std::prev(part)->disc_end)
            return fail(fmt::format("disc offset {} lies in Wii partition data, which this image stores decrypted", at));
        // next_stop keeps a raw or zero step from running into the next partition's data area.
        std::uint64_t next_stop = part != layout.partitions.end() ? part->disc_begin : layout.disc_size;

        auto raw = std::upper_bound(layout.raw.begin(), layout.raw.end(), at,
                                    [](std::uint64_t x, const RawRegion& r) { return x < r.begin; });
        if (raw != layout.raw.begin() && at < std::prev(raw)->end) {
            const RawRegion& region = *std::prev(raw);
            GroupRequest group = raw_group(region, (at - region.base) / layout.chunk_size);
            // n stops at the group's end, the next partition and the request's end, so each call
            // reads from one group.
            std::size_t n = std::min<std::uint64_t>({left, group.position + group.size - at, next_stop - at});
            // The loop advances by the count groups_.read reports, not by n.
            auto copied = groups_.read(group, at - group.position, {dst, n});
            if (!copied) return fail(copied.error());
            done += *copied;
            continue;
        }
        // Not stored: zeros up to whatever comes next.
        if (raw != layout.raw.end()) next_stop = std::min(next_stop, raw->begin);
        std::size_t n = std::min<std::uint64_t>(left, next_stop - at);
        std::memset(dst, 0, n);
        done += n;
    }
    return {};
}

Result<const PartitionLayout*> WiaReader::find_partition(std::uint64_t partition_offset) {
    // Resolved partitions are kept in a short linear list. Only successes are added, so an unknown
    // offset is read again on every call.
    for (const auto& [offset, part] : partition_by_offset_)
        if (offset == partition_offset) return part;
    std::uint8_t field[4];
    // Together these keep partition_offset + 0x2B8 + 4 inside the disc without overflow.
    if (layout_->disc_size < partition_data_offset_field + 4 ||
        partition_offset > layout_->disc_size - partition_data_offset_field - 4)
        return fail(fmt::format("no Wii partition at disc offset {}", partition_offset));
    // Going through read() fetches the header from raw groups; an offset inside a partition's data
    // area is refused there.
    if (auto got = read(partition_offset + partition_data_offset_field, field); !got)
        return fail(fmt::format("cannot read the partition header at disc offset {}: {}", partition_offset,
                                got.error()));
    // For example, a field value of 0x5000 puts the data area 0x14000 bytes past the partition
    // header.
    std::uint64_t data_begin = partition_offset + (std::uint64_t{load_be32(field)} << 2);
    // Partitions are matched by the disc_begin of their data area, so only a real partition header
    // offset finds one.
    for (const PartitionLayout& part : layout_->partitions) {
        if (part.disc_begin == data_begin) {
            partition_by_offset_.emplace_back(partition_offset, &part);
            return &part;
        }
    }
    return fail(fmt::format("the image stores no partition data for the partition at disc offset {}",
                            partition_offset));
}

Status WiaReader::read_partition_data(std::uint64_t partition_offset, std::uint64_t offset,
                                      std::span<std::uint8_t> out) {
    auto found = find_partition(partition_offset);
    if (!found) return fail(found.error());
    const PartitionLayout& part = **found;
    const Layout& layout = *layout_;
    // Two comparisons, as in read(), so offset + size cannot overflow.
    if (offset > part.data_size || out.size() > part.data_size - offset)
        return fail(fmt::format("read of {} bytes at {} goes past the end of the partition data", out.size(), offset));
    std::size_t done = 0;
    while (done < out.size()) {
        std::uint64_t at = offset + done;
        std::size_t left = out.size() - done;
        std::uint8_t* dst = out.data() + done;
        const PartitionRegion* region = nullptr;
        std::uint64_t next_stop = part.data_size;
        // The loop picks the region that contains at. If none does, next_stop becomes the nearest
        // region begin after at, which ends the zero run there.
        for (std::size_t i = 0; i < part.region_count; ++i) {
            const PartitionRegion& r = part.regions[i];
            if (at >= r.begin && at < r.end) region = &r;
            else if (r.begin > at) next_stop = std::min(next_stop, r.begin);
        }
        if (region == nullptr) {  // a gap between the two data entries holds nothing
            std::size_t n = std::min<std::uint64_t>(left, next_stop - at);
            std::memset(dst, 0, n);
            done += n;
            continue;
        }
        // The index counts from region.begin. For example, a chunk of 0x3E000 with at - begin =
        // 0x80000 gives group 2, which starts at 0x7C000.
        GroupRequest group = partition_group(*region, (at - region->begin) / layout.partition_chunk_size);
        // group.size is already cut at region.end, so n never crosses the region's end.
        std::size_t n = std::min<std::uint64_t>(left, group.position + group.size - at);
        auto copied = groups_.read(group, at - group.position, {dst, n});
        if (!copied) return fail(copied.error());
        done += *copied;
    }
    return {};
}

// The lists that belong to Wii group `group`: list j of the one group that holds it when groups
// span 2 MiB or more, else the only list of each smaller group inside it, moved to the place of
// that group's first cluster.
Result<std::vector<HashException>> WiaReader::hash_exceptions(std::uint64_t partition_offset, std::uint64_t group) {
    auto found = find_partition(partition_offset);
    if (!found) return fail(found.error());
    const PartitionLayout& part = **found;
    // The data span of one Wii hash group, which the lists describe.
    const std::uint64_t wii_group_size = clusters_per_group * wia::cluster_data_size;
    const std::uint64_t begin = group * wii_group_size;
    // The Wii group covers [begin, end) of partition data, and the last one is cut at data_size.
    const std::uint64_t end = std::min(begin + wii_group_size, part.data_size);
    const std::uint64_t chunk = layout_->partition_chunk_size;
    std::vector<HashException> exceptions;
    for (std::size_t i = 0; i < part.region_count; ++i) {
        const PartitionRegion& region = part.regions[i];
        // Each region is clipped to the Wii group. A region outside it gives from >= to, so the
        // inner loop does not run.
        std::uint64_t from = std::max(begin, region.begin);
        std::uint64_t to = std::min(end, region.end);
        for (std::uint64_t at = from; at < to;) {
            GroupRequest request = partition_group(region, (at - region.begin) / chunk);
            // When a WIA group holds whole Wii groups, the list index is the Wii group's place
            // inside it; a smaller WIA group has a single list, index 0. For example, with a chunk
            // twice wii_group_size and at - position = wii_group_size, list 1 is taken.
            std::uint64_t list = chunk >= wii_group_size ? (at - request.position) / wii_group_size : 0;
            // A list index past the group's list count means no list covers this place, so the
            // region is left.
            if (list >= request.exception_lists) break;
            // The lists come with the group's data, which the caller has just read; a group it
            // did not read (or whose lists were too long to keep) is decoded for them here.
            const GroupCache::ExceptionLists* lists = groups_.exception_lists(request.index);
            if (lists == nullptr) {
                // Created on first need and then reused. begin_keeping is told which list is
                // wanted, and the result is read back through exception_lists().
                if (!exception_stream_) exception_stream_ = std::make_unique<GroupStream>(*layout_);
                auto begun = exception_stream_->begin_keeping(file_, request, static_cast<std::uint32_t>(list));
                if (!begun) return fail(fmt::format("group {}: {}", request.index, begun.error()));
                lists = &exception_stream_->exception_lists();
            }
            static const std::vector<HashException> none;  // a group stored as zeros has no lists
            // A list index beyond those decoded falls back to the shared empty list.
            const std::vector<HashException>* kept = list < lists->size() ? &(*lists)[list] : &none;
            // Offsets count from the first cluster the list covers.
            std::uint64_t shift = request.position > begin ? (request.position - begin) / wia::cluster_data_size * 0x400 : 0;
            // The shift adds 0x400 per cluster between the Wii group's start and this WIA group's
            // start, which is the size of one cluster's hash block.
            for (HashException exception : *kept) {
                std::uint64_t offset = exception.offset + shift;
                // Exceptions whose shifted offset no longer fits the 16-bit field are dropped.
                if (offset > 0xFFFF) continue;
                exception.offset = static_cast<std::uint16_t>(offset);
                exceptions.push_back(exception);
            }
            // at moves to the WIA group's end or to begin + wii_group_size, whichever comes first,
            // so every WIA group overlapping the Wii group is visited once.
            at = std::min(request.position + request.size, at + wii_group_size - (at - begin) % wii_group_size);
        }
    }
    return exceptions;
}

}  // namespace palmshore::disc
