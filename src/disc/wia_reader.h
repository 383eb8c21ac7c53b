// WIA and RVZ disc images (formats/wia-rvz.md): Wii and GameCube discs stored in independently
// compressed groups, with Wii partition data decrypted and without its hash blocks.
//
// read() serves everything outside partition data (system area, partition headers, GameCube
// discs whole); read_partition_data() serves the partitions' decrypted data as stored, so
// nothing is encrypted only to be decrypted again. Ranges inside a partition's encrypted area
// are refused by read(). hash_exceptions() gives what a checked read needs to rebuild a group's
// hash blocks (formats/wia-rvz.md 9); nothing is ever encrypted again.
//
// Memory: the tables (shared with clones), and the decoded windows of wia_group_cache.h, bounded
// whatever the chunk size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "disc/disc_reader.h"
#include "disc/wia_file.h"
#include "disc/wia_group.h"
#include "disc/wia_group_cache.h"
#include "disc/wia_layout.h"

namespace palmshore::disc {

class WiaReader final : public DiscReader {
public:
    // True when `head` starts with the WIA or RVZ magic and, if it holds the first 0x48 bytes,
    // header 1's own SHA-1 matches.
    static bool probe(std::span<const std::uint8_t> head);
    // Errors are reason texts ("header 2 SHA-1 mismatch", "group 7 lies past the end of the file").
    [[nodiscard]] static Result<std::unique_ptr<DiscReader>> open(const std::filesystem::path& path);

    std::string_view format() const override { return layout_->rvz ? "RVZ" : "WIA"; }
    std::uint64_t disc_size() const override { return layout_->disc_size; }
    [[nodiscard]] Status read(std::uint64_t offset, std::span<std::uint8_t> out) override;
    [[nodiscard]] Result<std::unique_ptr<DiscReader>> clone() const override;
    bool stores_decrypted_partitions() const override { return true; }
    [[nodiscard]] Status read_partition_data(std::uint64_t partition_offset, std::uint64_t offset,
                                             std::span<std::uint8_t> out) override;
    [[nodiscard]] Result<std::vector<HashException>> hash_exceptions(std::uint64_t partition_offset,
                                                                     std::uint64_t group) override;

private:
    WiaReader(std::shared_ptr<const wia::Layout> layout, wia::WiaFile file);

    Result<const wia::PartitionLayout*> find_partition(std::uint64_t partition_offset);
    wia::GroupRequest raw_group(const wia::RawRegion& region, std::uint64_t k) const;
    wia::GroupRequest partition_group(const wia::PartitionRegion& region, std::uint64_t k) const;

    std::shared_ptr<const wia::Layout> layout_;
    wia::WiaFile file_;
    wia::GroupCache groups_;
    std::unique_ptr<wia::GroupStream> exception_stream_;  // for lists the cache no longer holds
    std::vector<std::pair<std::uint64_t, const wia::PartitionLayout*>> partition_by_offset_;
};

}  // namespace palmshore::disc
