/*
 * Builds a Wii filesystem image and lays it into one game partition. The data is cut into
 * 0x7C00-byte chunks and taken 64 clusters at a time; each group gets its H0/H1/H2 blocks, is
 * optionally encrypted with the title key and is written at the partition's data offset. The H3
 * entries gathered from the groups are hashed into the TMD. Then the partition header (ticket,
 * TMD, certificate chain, H3) and the system area at the disc start are written, and finish sets
 * the file to the image size, leaving untouched space as holes.
 */
#include "wii_image.h"

#include <cstring>
#include <vector>

#include "byte_order.h"
#include "filesystem_image.h"
#include "output_file.h"
#include "wii_structures.h"

namespace palmshore::image_builder {

namespace {

constexpr std::uint64_t cluster_size = 0x8000;
// A cluster is a 0x400-byte hash block followed by 0x7C00 bytes of user data.
constexpr std::uint64_t user_size = 0x7C00;
constexpr std::uint64_t group_clusters = 64;
constexpr std::uint64_t h3_size = 0x18000;
constexpr std::uint64_t h3_offset = 0x8000;
constexpr std::uint64_t data_offset = 0x20000;
// Each H3 entry is a 20-byte SHA-1, so the 0x18000-byte table bounds the group count at 4915.
constexpr std::uint64_t max_groups = h3_size / 20;

// Fills the hash blocks of one group (H0 per cluster, H1 per subgroup, H2 per group) and
// returns its H3 entry. `data` holds 64 clusters of user data, `hashes` 64 hash blocks.
Sha1Digest hash_group(const std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& hashes) {
    // Clearing first leaves the gaps between the hash tables zero in every block.
    std::fill(hashes.begin(), hashes.end(), 0);
    for (std::uint64_t c = 0; c < group_clusters; ++c) {
        std::uint8_t* block = &hashes[c * 0x400];
        // Each cluster gets 31 H0 digests, one per 0x400-byte slice of its 0x7C00 bytes; they fill
        // the first 0x26C bytes of its hash block.
        for (std::uint64_t j = 0; j < 31; ++j) {
            const auto h0 = sha1(std::span(&data[c * user_size + j * 0x400], 0x400));
            std::memcpy(block + j * 20, h0.data(), 20);
        }
    }
    std::uint8_t h2[0xA0];
    for (std::uint64_t s = 0; s < 8; ++s) {
        std::uint8_t h1[0xA0];
        for (std::uint64_t k = 0; k < 8; ++k) {
            // H1 for subgroup s hashes the H0 table (0x26C bytes) of each of its 8 clusters, and
            // all 8 clusters carry the same H1 table at 0x280.
            const auto digest = sha1(std::span(&hashes[(s * 8 + k) * 0x400], 0x26C));
            std::memcpy(h1 + k * 20, digest.data(), 20);
        }
        for (std::uint64_t k = 0; k < 8; ++k) std::memcpy(&hashes[(s * 8 + k) * 0x400 + 0x280], h1, 0xA0);
        const auto digest = sha1(std::span(h1, 0xA0));
        std::memcpy(h2 + s * 20, digest.data(), 20);
    }
    // Every cluster of the group carries the same 8 H2 digests at 0x340, and the returned H3 entry
    // is the SHA-1 of that table.
    for (std::uint64_t c = 0; c < group_clusters; ++c) std::memcpy(&hashes[c * 0x400 + 0x340], h2, 0xA0);
    return sha1(std::span(h2, 0xA0));
}

std::vector<std::uint8_t> region_block(const ImagePlan& spec) {
    std::vector<std::uint8_t> block(0x20, 0);
    // Any fourth game-id letter other than J, E or K gets region 2.
    std::uint32_t region = 2;
    switch (spec.game_id[3]) {
        case 'J': region = 0; break;
        case 'E': region = 1; break;
        case 'K': region = 4; break;
        default: break;
    }
    put_be32(block.data(), region);
    std::memset(&block[0x10], 0x80, 0x10);  // no age rating
    return block;
}

}  // namespace

Result<WiiImageInfo> write_wii_image(const ImagePlan& spec, const std::filesystem::path& out, ClusterForm form) {
    auto content = FilesystemImage::build(spec, Console::Wii);
    if (!content) return fail(content.error());
    // Example: 0x100000 bytes of content need 34 clusters, since 33.03 rounds up, and so take one
    // group.
    const std::uint64_t clusters = (content->size() + user_size - 1) / user_size;
    // Empty content still gets one group, so the partition always has a data area.
    const std::uint64_t groups = std::max<std::uint64_t>(1, (clusters + group_clusters - 1) / group_clusters);
    if (groups > max_groups) return fail("the files do not fit in one Wii partition");

    WiiImageInfo info;
    info.partition_offset = spec.partition_offset;
    info.data_offset = data_offset;
    // data_size counts whole groups, hashes included: 64 * 0x8000 bytes, or 2 MiB, per group.
    info.data_size = groups * group_clusters * cluster_size;
    info.title_key = title_key(spec);
    const std::uint64_t data_start = info.partition_offset + data_offset;
    info.image_size = data_start + info.data_size;
    // A full-size image is padded to the single-layer size when it fits and to the dual-layer size
    // otherwise; an image already larger than that keeps its own size.
    if (spec.full_size)
        info.image_size = std::max(info.image_size,
                                   info.image_size <= wii_single_layer_size ? wii_single_layer_size : wii_dual_layer_size);

    auto file = OutputFile::create(out);
    if (!file) return fail(file.error());

    std::vector<std::uint8_t> data(group_clusters * user_size), hashes(group_clusters * 0x400);
    std::vector<std::uint8_t> cluster_bytes(group_clusters * cluster_size);
    std::vector<std::uint8_t> h3(h3_size, 0);
    for (std::uint64_t g = 0; g < groups; ++g) {
        if (auto ok = content->read(g * group_clusters * user_size, data); !ok) return fail(ok.error());
        // The hashes are taken before the fill below, so they cover the data as read from the
        // content.
        const auto h3_entry = hash_group(data, hashes);
        std::memcpy(&h3[g * 20], h3_entry.data(), 20);
        // With stale_free_clusters, any cluster starting at or past the content end is filled with
        // 0xA5 after hashing.
        if (spec.stale_free_clusters)
            for (std::uint64_t c = 0; c < group_clusters; ++c)
                if ((g * group_clusters + c) * user_size >= content->size())
                    std::memset(&data[c * user_size], 0xA5, user_size);
        for (std::uint64_t c = 0; c < group_clusters; ++c) {
            std::uint8_t* cluster = &cluster_bytes[c * cluster_size];
            std::memcpy(cluster, &hashes[c * 0x400], 0x400);
            std::memcpy(cluster + 0x400, &data[c * user_size], user_size);
            if (form == ClusterForm::Encrypted) {
                // The hash block is encrypted with a zero IV, and the data then uses the 16
                // encrypted bytes at 0x3D0 as its IV, so the hash block must be encrypted first.
                aes128_cbc_encrypt(info.title_key, {}, std::span(cluster, 0x400));
                std::array<std::uint8_t, 16> iv{};
                std::memcpy(iv.data(), cluster + 0x3D0, 16);
                aes128_cbc_encrypt(info.title_key, iv, std::span(cluster + 0x400, user_size));
            }
        }
        // Group g lies at data_start + g * 2 MiB, with its 64 clusters contiguous.
        if (auto ok = file->write_at(data_start + g * group_clusters * cluster_size, cluster_bytes); !ok)
            return fail(ok.error());
    }

    // Partition header: ticket, sizes and offsets, TMD, certificates, H3.
    const auto tmd = make_tmd(spec, info.data_size, sha1(h3));
    const auto certs = make_cert_chain();
    std::vector<std::uint8_t> header(h3_offset, 0);
    const auto ticket = make_ticket(spec, info.title_key);
    std::memcpy(header.data(), ticket.data(), ticket.size());
    // The certificate chain follows the TMD, aligned to 0x20 bytes.
    const std::uint64_t tmd_at = 0x2C0, cert_at = align_up(tmd_at + tmd.size(), 0x20);
    // The TMD and chain sizes are byte counts, while the offsets and the data size are stored
    // divided by 4.
    put_be32(&header[0x2A4], static_cast<std::uint32_t>(tmd.size()));
    put_be32(&header[0x2A8], static_cast<std::uint32_t>(tmd_at >> 2));
    put_be32(&header[0x2AC], static_cast<std::uint32_t>(certs.size()));
    put_be32(&header[0x2B0], static_cast<std::uint32_t>(cert_at >> 2));
    put_be32(&header[0x2B4], static_cast<std::uint32_t>(h3_offset >> 2));
    put_be32(&header[0x2B8], static_cast<std::uint32_t>(data_offset >> 2));
    put_be32(&header[0x2BC], static_cast<std::uint32_t>(info.data_size >> 2));
    std::memcpy(&header[tmd_at], tmd.data(), tmd.size());
    std::memcpy(&header[cert_at], certs.data(), certs.size());
    if (auto ok = file->write_at(info.partition_offset, header); !ok) return fail(ok.error());
    if (auto ok = file->write_at(info.partition_offset + h3_offset, h3); !ok) return fail(ok.error());

    // System area: the disc header, the partition table and the region block.
    if (auto ok = file->write_at(0, disc_header(content->spec(), Console::Wii)); !ok) return fail(ok.error());
    std::uint8_t table[0x28] = {};
    put_be32(table + 0x00, 1);
    // The partition info records one partition, with its table at 0x40020 (stored shifted right by
    // 2).
    put_be32(table + 0x04, 0x40020 >> 2);
    put_be32(table + 0x20, static_cast<std::uint32_t>(info.partition_offset >> 2));
    put_be32(table + 0x24, 0);  // data (game) partition
    if (auto ok = file->write_at(0x40000, table); !ok) return fail(ok.error());
    if (auto ok = file->write_at(0x4E000, region_block(spec)); !ok) return fail(ok.error());
    std::uint8_t magic[4];
    put_be32(magic, 0xC3F81A8E);
    if (auto ok = file->write_at(0x4FFFC, magic); !ok) return fail(ok.error());

    // Any space not written above, up to image_size, stays a hole.
    if (auto ok = file->finish(info.image_size); !ok) return fail(ok.error());
    return info;
}

}  // namespace palmshore::image_builder
