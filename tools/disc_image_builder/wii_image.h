// Writes a Wii disc image: system area (header, partition table, region block), one game
// partition with ticket, TMD, certificate chain and H3 table, and its data area as 0x8000-byte
// clusters carrying the full H0/H1/H2 hash tree, AES-128-CBC encrypted with the title key.
// The data is produced and written one 2 MiB group at a time.
#pragma once

#include <cstdint>
#include <filesystem>

#include "crypto.h"
#include "image_plan.h"
#include "util/result.h"

namespace palmshore::image_builder {

// HashedPlain leaves the clusters unencrypted (hash block + data), the form NFS stores.
enum class ClusterForm { Encrypted, HashedPlain };

struct WiiImageInfo {
    std::uint64_t partition_offset = 0;
    std::uint64_t data_offset = 0;   // relative to the partition
    std::uint64_t data_size = 0;     // bytes of clusters, hashes included
    std::uint64_t image_size = 0;
    AesKey title_key{};
};

inline constexpr std::uint64_t wii_single_layer_size = 0x118240000;
inline constexpr std::uint64_t wii_dual_layer_size = 0x1FB4E0000;

[[nodiscard]] Result<WiiImageInfo> write_wii_image(const ImagePlan& spec, const std::filesystem::path& out,
                                                   ClusterForm form = ClusterForm::Encrypted);

}  // namespace palmshore::image_builder
