// NFS images: Wii discs as Wii U "vWii" titles ship them, in <title>/content/hif_000000.nfs,
// hif_000001.nfs, ... (all but the last exactly 0xFA00000 bytes), with the title's AES key in
// <title>/code/htk.bin. The parts, concatenated, are a 0x200-byte header (nfs_header.h) and the
// stored 0x8000-byte disc blocks, each AES-128-CBC encrypted with the key and IV = 8 zero bytes
// followed by the block's disc index (big-endian u64).
//
// The user picks the first part; the others are found beside it by name, and the key file is
// looked for at ../code/htk.bin, then htk.bin beside the parts (the path made absolute first, so
// a bare "hif_000000.nfs" run inside the content folder finds them too).
//
// Wii partition clusters are stored decrypted (hash block + user data), so this reader serves
// read_partition_data() directly; read() gives the stored disc as is, with disc header byte
// 0x61 ("partitions not encrypted") set to 1 so the ISO view describes itself truthfully.
// Blocks that no range lists read as zeros. The disc size is only a lower bound: the end of the
// last stored block, so the partition's data may be declared past it (stores_only_a_prefix()).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "disc/disc_reader.h"
#include "disc/nfs_header.h"
#include "platform/input_file.h"

namespace palmshore::disc {

class NfsReader final : public DiscReader {
public:
    static bool probe(std::span<const std::uint8_t> head);
    [[nodiscard]] static Result<std::unique_ptr<DiscReader>> open(const std::filesystem::path& first_part);
    // With the key file named by the caller instead of looked for.
    [[nodiscard]] static Result<std::unique_ptr<DiscReader>> open(const std::filesystem::path& first_part,
                                                                  const std::filesystem::path& key_file);

    ~NfsReader() override;

    std::string_view format() const override { return "NFS"; }
    std::uint64_t disc_size() const override;
    [[nodiscard]] Status read(std::uint64_t offset, std::span<std::uint8_t> out) override;
    [[nodiscard]] Result<std::unique_ptr<DiscReader>> clone() const override;
    bool stores_decrypted_partitions() const override { return true; }
    bool stores_only_a_prefix() const override { return true; }
    // read() gives the clusters whole, hash blocks included, in the clear.
    bool stores_hash_blocks() const override { return true; }
    [[nodiscard]] Status read_partition_data(std::uint64_t partition_offset, std::uint64_t offset,
                                             std::span<std::uint8_t> out) override;

    // The files found for the image, first part first.
    std::vector<std::filesystem::path> part_paths() const;
    const std::filesystem::path& key_path() const;

private:
    struct Image;  // what open() found: header, parts, key; shared by clones
    struct Cipher;
    struct PartitionArea {
        std::uint64_t data_start = 0;  // disc offset of the first cluster
        std::uint64_t clusters = 0;
    };

    explicit NfsReader(std::shared_ptr<const Image> image);
    [[nodiscard]] static Result<std::unique_ptr<DiscReader>> open_with(const std::filesystem::path& first_part,
                                                                       std::vector<std::filesystem::path> keys);
    [[nodiscard]] Status read_stream(std::uint64_t offset, std::span<std::uint8_t> out);
    [[nodiscard]] Status read_block(std::uint64_t block, std::span<std::uint8_t> out);
    [[nodiscard]] Result<PartitionArea> partition_area(std::uint64_t partition_offset);

    std::shared_ptr<const Image> image_;
    std::unique_ptr<Cipher> cipher_;
    std::vector<std::optional<platform::InputFile>> files_;  // opened on first use
    std::vector<std::uint8_t> cached_block_;  // one decrypted block
    std::uint64_t cached_index_ = ~std::uint64_t{0};
    std::map<std::uint64_t, PartitionArea> partitions_;
};

}  // namespace palmshore::disc
