/*
 * Reads a Wii disc stored as NFS parts: open_with parses the header from the first part, finds
 * every later part by name beside it and checks their sizes, loads the 16-byte key from the first
 * candidate file that exists, and test-decrypts block 0. read() maps disc offsets to blocks,
 * read_block maps a listed block to its place in the concatenated parts and decrypts it, and
 * read_stream splits that span across the part files. read_partition_data reads cluster user data
 * through read(), skipping each cluster's hash area. The parsed Image is shared by clones, while
 * file handles, the one-block cache and the partition cache belong to each reader.
 */
#include "disc/nfs_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "disc/aes_cbc.h"
#include "platform/folders.h"
#include "platform/input_file.h"
#include "util/file_ops.h"
#include "util/path_text.h"

namespace palmshore::disc {

namespace {

// Each partition cluster is 0x400 bytes of hash area followed by 0x7C00 bytes of user data, 0x8000
// in all.
constexpr std::uint64_t cluster_size = 0x8000;
constexpr std::uint64_t cluster_data_size = 0x7C00;
constexpr std::uint64_t cluster_hash_size = 0x400;

// Reads four bytes as a big-endian 32-bit value.
std::uint32_t be32(const std::uint8_t* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | at[3];
}

// Six zero-padded digits, e.g. index 12 gives "hif_000012.nfs".
std::string part_name(std::size_t index) { return fmt::format("hif_{:06}.nfs", index); }

// The folder holding the parts, absolute and without "." or ".." steps, found without
// touching the file system (links are not resolved, as the user named the path).
std::filesystem::path part_folder(const std::filesystem::path& first_part) {
    return lexically_absolute(first_part).lexically_normal().parent_path();
}

}  // namespace

// Built once by open_with and then only read, so clones can share it through a const shared_ptr.
struct NfsReader::Image {
    NfsHeader header;
    std::vector<std::filesystem::path> parts;
    std::vector<std::uint64_t> part_sizes;
    std::filesystem::path key_path;
    std::array<std::uint8_t, 16> key{};
};

// Keeps the decryptor's Result rather than the decryptor, so the constructor cannot fail;
// open_with and clone check it right after constructing.
struct NfsReader::Cipher {
    Result<AesCbcDecryptor> decryptor;
};

// files_ gets one empty slot per part; read_stream opens each part on its first use.
NfsReader::NfsReader(std::shared_ptr<const Image> image)
    : image_(std::move(image)),
      cipher_(std::make_unique<Cipher>(Cipher{AesCbcDecryptor::create(image_->key)})),
      files_(image_->parts.size()) {}

NfsReader::~NfsReader() = default;

bool NfsReader::probe(std::span<const std::uint8_t> head) { return looks_like_nfs_header(head); }

// The size comes from the header's disc_blocks, not from how many blocks the parts store.
std::uint64_t NfsReader::disc_size() const { return image_->header.disc_blocks * nfs_block_size; }

std::vector<std::filesystem::path> NfsReader::part_paths() const { return image_->parts; }

const std::filesystem::path& NfsReader::key_path() const { return image_->key_path; }

Result<std::unique_ptr<DiscReader>> NfsReader::open(const std::filesystem::path& first_part) {
    // The title's folders are found by going up from the part, which needs a path with every
    // folder spelled out: "hif_000000.nfs" and "./hif_000000.nfs" have no parent to go up from.
    const auto folder = part_folder(first_part);
    // Candidates in order: htk.bin in the code folder next to the parts' folder, then htk.bin in
    // the parts' folder itself.
    return open_with(first_part, {folder.parent_path() / "code" / "htk.bin", folder / "htk.bin"});
}

Result<std::unique_ptr<DiscReader>> NfsReader::open(const std::filesystem::path& first_part,
                                                    const std::filesystem::path& key_file) {
    return open_with(first_part, {key_file});
}

// The first key candidate that exists as a file is used; a later one is tried only if the earlier
// ones are not files.
Result<std::unique_ptr<DiscReader>> NfsReader::open_with(const std::filesystem::path& first_part,
                                                         std::vector<std::filesystem::path> keys) {
    auto image = std::make_shared<Image>();

    // Header.
    auto first = platform::InputFile::open(first_part);
    // Only the first part is opened here; the later ones are checked for presence and size below.
    if (!first) return fail(cannot("open", first_part, first.error()));
    std::vector<std::uint8_t> head(nfs_header_size);
    auto got = first->read_at(0, head);
    if (!got) return fail(cannot("read", first_part, got.error()));
    // A short first file leaves a shorter span, and parse_nfs_header decides whether that is
    // enough.
    head.resize(*got);
    auto header = parse_nfs_header(head);
    if (!header) return fail(header.error());
    image->header = std::move(*header);

    // Parts: as many as the stored blocks need, every one but the last exactly nfs_part_size.
    const std::uint64_t needed_bytes = nfs_header_size + image->header.stored_blocks * nfs_block_size;
    // Ceiling division, at least one part. With 0x8000-byte blocks and 0xFA00000-byte parts,
    // 0x2000 stored blocks need 0x200 + 0x10000000 = 0x10000200 bytes, which is 2 parts.
    const std::uint64_t needed_parts = std::max<std::uint64_t>(1, (needed_bytes + nfs_part_size - 1) / nfs_part_size);
    // Every part must be there before sizes mean anything; a missing one is the likelier
    // mistake (a copy of only the first file) than a damaged one.
    for (std::uint64_t k = 0; k < needed_parts; ++k) {
        // Later parts are looked for in the first part's normalized folder, e.g. k = 1 gives
        // hif_000001.nfs.
        const auto path = k == 0 ? first_part : part_folder(first_part) / text_path(part_name(k));
        // Part 0 needs no presence check, as it was already opened for the header.
        if (k > 0 && platform::target_kind(path) == platform::EntryKind::missing)
            return fail(fmt::format("NFS part {} is missing: the image's {} stored blocks need {} parts "
                                    "(hif_000000.nfs to {})",
                                    path_text(path), image->header.stored_blocks, needed_parts,
                                    part_name(needed_parts - 1)));
        image->parts.push_back(path);
    }
    std::uint64_t total = 0;
    for (std::size_t k = 0; k < image->parts.size(); ++k) {
        const auto& path = image->parts[k];
        auto part = platform::InputFile::open(path);
        if (!part) return fail(cannot("read", path, part.error()));
        auto part_size = part->size();
        if (!part_size) return fail(cannot("read", path, part_size.error()));
        const std::uint64_t size = *part_size;
        // read_stream finds a part by dividing the offset by nfs_part_size, which only works while
        // every part before the last has exactly that size.
        if (k + 1 < image->parts.size() && size != nfs_part_size)
            return fail(fmt::format("NFS part {} is {} bytes; every part but the last must be {} bytes "
                                    "(truncated or damaged copy)",
                                    path_text(path), size, nfs_part_size));
        total += size;
        image->part_sizes.push_back(size);
    }
    // The last part may be longer than needed but not shorter.
    if (total < needed_bytes)
        return fail(fmt::format("NFS image truncated: its parts hold {} bytes, the listed blocks need {}", total,
                                needed_bytes));

    // Key.
    for (const auto& key_path : keys) {
        // A candidate that is not a regular file is skipped, but one that is a file and fails to
        // read ends the open without trying the rest.
        if (platform::target_kind(key_path) != platform::EntryKind::file) continue;
        auto key_file = platform::InputFile::open(key_path);
        if (!key_file) return fail(cannot("read", key_path, key_file.error()));
        // Reads straight into the 16-byte key array; a count other than 16 means the file was too
        // short.
        auto key_bytes = key_file->read_at(0, image->key);
        if (!key_bytes) return fail(cannot("read", key_path, key_bytes.error()));
        if (*key_bytes != 16)
            return fail(fmt::format("NFS key file {} is shorter than 16 bytes", path_text(key_path)));
        image->key_path = key_path;
        break;
    }
    // An empty key_path means no candidate was a file; the message lists every path that was
    // tried.
    if (image->key_path.empty()) {
        std::string looked;
        for (const auto& key_path : keys) looked += (looked.empty() ? "" : ", ") + path_text(key_path);
        return fail(fmt::format("NFS key file htk.bin not found (looked for {}); it comes with the title, "
                                "in its code folder",
                                looked));
    }

    // The constructor is private, so it is called with new; it builds the decryptor from the key
    // just loaded.
    std::unique_ptr<NfsReader> reader(new NfsReader(std::move(image)));
    if (!reader->cipher_->decryptor) return fail(reader->cipher_->decryptor.error());

    // A wrong key turns block 0 into noise: say so now rather than fail later on odd data.
    if (nfs_physical_block(reader->image_->header, 0)) {
        std::array<std::uint8_t, 0x20> start{};
        if (auto ok = reader->read(0, start); !ok) return fail(ok.error());
        // The open fails only when neither the word at 0x18 nor the one at 0x1C holds its expected
        // value; either one matching is enough.
        if (be32(&start[0x18]) != 0x5D1C9EA3 && be32(&start[0x1C]) != 0xC2339F3D)
            return fail(fmt::format("the key in {} does not decrypt this NFS image (no disc header in block 0)",
                                    path_text(reader->image_->key_path)));
    }
    return std::unique_ptr<DiscReader>(std::move(reader));
}

// The copy shares the Image but gets its own decryptor, file handles, block cache and partition
// cache, so the two readers can be used on different threads.
Result<std::unique_ptr<DiscReader>> NfsReader::clone() const {
    std::unique_ptr<NfsReader> copy(new NfsReader(image_));
    if (!copy->cipher_->decryptor) return fail(copy->cipher_->decryptor.error());
    return std::unique_ptr<DiscReader>(std::move(copy));
}

// Reads from the parts as one concatenated stream, crossing part boundaries as needed and failing
// if a part runs out.
Status NfsReader::read_stream(std::uint64_t offset, std::span<std::uint8_t> out) {
    // Parts before the last are all nfs_part_size bytes (checked in open).
    while (!out.empty()) {
        // The index is clamped to the last part, so an offset past the nominal end of the parts
        // lands in the last part with in_part larger than its size.
        const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(offset / nfs_part_size, files_.size() - 1));
        const std::uint64_t in_part = offset - k * nfs_part_size;
        // When in_part is at or past the part's end, nothing is available and the loop fails
        // instead of spinning.
        const std::uint64_t available = image_->part_sizes[k] > in_part ? image_->part_sizes[k] - in_part : 0;
        const std::uint64_t piece = std::min<std::uint64_t>(out.size(), available);
        if (piece == 0)
            return fail(fmt::format("unexpected end of file in {} at offset {:#x}", path_text(image_->parts[k]), in_part));
        auto& file = files_[k];
        if (!file) {
            auto opened = platform::InputFile::open(image_->parts[k]);
            if (!opened) return fail(cannot("open", image_->parts[k], opened.error()));
            file = std::move(*opened);
        }
        auto got = file->read_at(in_part, out.first(static_cast<std::size_t>(piece)));
        if (!got) return fail(cannot("read", image_->parts[k], got.error()));
        // A short read means the file shrank after open_with measured it.
        if (*got != piece)
            return fail(fmt::format("Cannot read {} at offset {:#x}: file shorter than when it was opened",
                                    path_text(image_->parts[k]), in_part));
        out = out.subspan(piece);
        offset += piece;
    }
    return {};
}

// Reads one whole block into out, which must be a block long for the decryption to cover it.
Status NfsReader::read_block(std::uint64_t block, std::span<std::uint8_t> out) {
    const auto physical = nfs_physical_block(image_->header, block);
    // A block that the header's ranges do not list has no stored data and reads as zeros.
    if (!physical) {
        std::fill(out.begin(), out.end(), 0);
        return {};
    }
    // Stored blocks follow the header; e.g. physical block 2 starts at 0x200 + 2 * 0x8000 =
    // 0x10200 in the stream.
    if (auto ok = read_stream(nfs_header_size + *physical * nfs_block_size, out); !ok) return ok;
    std::array<std::uint8_t, 16> iv{};
    // The IV's first 8 bytes stay zero and the last 8 hold the disc block index big-endian, e.g.
    // block 3 gives iv[15] = 3 and zeros elsewhere. The disc index is used, not the physical one.
    for (int i = 0; i < 8; ++i) iv[8 + i] = static_cast<std::uint8_t>(block >> (56 - 8 * i));
    // Decrypts in place.
    if (!cipher_->decryptor->decrypt(iv, out, out))
        return fail(fmt::format("AES decryption of NFS block {} failed", block));
    return {};
}

Status NfsReader::read(std::uint64_t offset, std::span<std::uint8_t> out) {
    const std::uint64_t size = disc_size();
    // Written as two tests so offset + size cannot overflow.
    if (offset > size || out.size() > size - offset)
        return fail(fmt::format("read past the end of the NFS image (offset {:#x}, {} bytes, image size {:#x})", offset,
                                out.size(), size));
    const std::uint64_t start = offset;
    std::span<std::uint8_t> rest = out;
    while (!rest.empty()) {
        const std::uint64_t block = offset / nfs_block_size;
        const std::uint64_t in_block = offset % nfs_block_size;
        const std::uint64_t piece = std::min<std::uint64_t>(rest.size(), nfs_block_size - in_block);
        // A whole aligned block goes straight into the caller's buffer without touching the cache.
        if (piece == nfs_block_size) {
            if (auto ok = read_block(block, rest.first(piece)); !ok) return ok;
        } else {
            if (cached_index_ != block) {
                cached_block_.resize(nfs_block_size);
                // The index is cleared before reading, so a failed read leaves no stale block
                // marked as cached.
                cached_index_ = ~std::uint64_t{0};
                if (auto ok = read_block(block, cached_block_); !ok) return ok;
                cached_index_ = block;
            }
            std::memcpy(rest.data(), cached_block_.data() + in_block, piece);
        }
        rest = rest.subspan(piece);
        offset += piece;
    }
    // Patches only reads whose range covers byte 0x61, at its place relative to the read's start;
    // the stored data is left unchanged.
    if (start <= 0x61 && 0x61 < start + out.size()) out[0x61 - start] = 1;
    return {};
}

// Reads the partition's data offset and size from its header and caches the result by partition
// offset.
Result<NfsReader::PartitionArea> NfsReader::partition_area(std::uint64_t partition_offset) {
    if (auto found = partitions_.find(partition_offset); found != partitions_.end()) return found->second;
    std::array<std::uint8_t, 8> fields{};
    // The two fields sit at 0x2B8 to 0x2BF, so the header must reach 0x2C0 bytes past the
    // partition offset.
    if (partition_offset > disc_size() || disc_size() - partition_offset < 0x2C0)
        return fail(fmt::format("no partition header at {:#x} (the NFS image ends at {:#x})", partition_offset, disc_size()));
    if (auto ok = read(partition_offset + 0x2B8, fields); !ok) return fail(ok.error());
    PartitionArea area;
    // The stored offset counts 4-byte units, e.g. a field of 0x8000 puts the data 0x20000 bytes
    // past the partition start.
    area.data_start = partition_offset + (std::uint64_t{be32(&fields[0])} << 2);
    // The size also counts 4-byte units and is turned into whole clusters, e.g. a field of
    // 0x1000000 is 0x4000000 bytes, or 0x800 clusters.
    area.clusters = (std::uint64_t{be32(&fields[4])} << 2) / cluster_size;
    // At most 16 partitions are cached; any further ones are read again on each call.
    if (partitions_.size() < 16) partitions_.emplace(partition_offset, area);
    return area;
}

// Offsets here count user data only, 0x7C00 bytes per cluster, with the hash areas skipped.
Status NfsReader::read_partition_data(std::uint64_t partition_offset, std::uint64_t offset, std::span<std::uint8_t> out) {
    auto area = partition_area(partition_offset);
    if (!area) return fail(area.error());
    // The bound comes from the partition header, which can reach past the stored blocks.
    const std::uint64_t user_size = area->clusters * cluster_data_size;
    if (offset > user_size || out.size() > user_size - offset)
        return fail(fmt::format("read past the end of the partition data (offset {:#x}, {} bytes, partition data "
                                "size {:#x})",
                                offset, out.size(), user_size));
    while (!out.empty()) {
        const std::uint64_t cluster = offset / cluster_data_size;
        const std::uint64_t in_cluster = offset % cluster_data_size;
        const std::uint64_t piece = std::min<std::uint64_t>(out.size(), cluster_data_size - in_cluster);
        // E.g. offset 0x7C10 is cluster 1 at 0x10, read from data_start + 0x8000 + 0x400 + 0x10.
        const std::uint64_t at = area->data_start + cluster * cluster_size + cluster_hash_size + in_cluster;
        // Clusters past the stored blocks read as zeros, like every unlisted block.
        if (at >= disc_size()) {
            std::fill_n(out.begin(), piece, 0);
        } else {
            // A piece that runs over disc_size() is read up to that end and the rest zero-filled,
            // which keeps read() within its bounds.
            const std::uint64_t stored = std::min<std::uint64_t>(piece, disc_size() - at);
            if (auto ok = read(at, out.first(stored)); !ok) return ok;
            std::fill(out.begin() + static_cast<std::ptrdiff_t>(stored), out.begin() + static_cast<std::ptrdiff_t>(piece), 0);
        }
        out = out.subspan(piece);
        offset += piece;
    }
    return {};
}

}  // namespace palmshore::disc
