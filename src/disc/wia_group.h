// Decoding one group of a WIA or RVZ file, front to back (formats/wia-rvz.md section 7.3).
//
// A GroupStream belongs to one thread at a time: it owns a decompressor, a junk generator and a
// piece of stored input, all allocated once and reused group after group. It hands out a group's
// data in whatever amounts the caller asks for, so a group of any chunk size is decoded without
// holding it whole. The group's exception lists, which come before its data, are kept for
// rebuilding the hash blocks that the image does not store, so nobody decodes them again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "disc/hash_tree.h"
#include "disc/rvz_packing.h"
#include "disc/wia_compression.h"
#include "disc/wia_file.h"
#include "disc/wia_layout.h"
#include "disc/wia_stored_input.h"
#include "disc/wii_junk.h"
#include "util/result.h"

namespace palmshore::disc::wia {

// Which group to decode, what it covers, and where the groups that follow it in the same area
// lie (each `stride` bytes further, up to `area_end`), so that they can be decoded ahead.
struct GroupRequest {
    std::uint32_t index = 0;     // into the group table
    std::uint64_t position = 0;  // disc offset or partition data offset of its first byte
    std::uint64_t size = 0;      // bytes of data the group holds
    std::uint32_t exception_lists = 0;
    std::uint64_t stride = 0;    // data bytes per group in this area
    std::uint64_t area_end = 0;  // where the area's data ends
    bool operator==(const GroupRequest&) const = default;
};

// The group after `request` in its area, if there is one.
std::optional<GroupRequest> following_group(const GroupRequest& request);

class GroupStream {
public:
    explicit GroupStream(const Layout& layout) : layout_(layout) {}

    // Starts on the group's first byte. Errors are reasons ("stored data ends early").
    [[nodiscard]] Status begin(const WiaFile& file, const GroupRequest& request);
    // The exception lists of the group begun last, one per 2 MiB of it (none for a group stored
    // as zeros or outside a partition).
    const std::vector<std::vector<HashException>>& exception_lists() const { return lists_; }
    // False when the lists were too long to keep: one with more hashes than 64 hash blocks hold,
    // or more than four such lists in all.
    bool lists_kept() const { return lists_kept_; }
    static constexpr std::size_t max_exceptions_per_list = 64 * 52;
    static constexpr std::size_t max_kept_exceptions = 4 * max_exceptions_per_list;
    // Starts on the group keeping list `list` alone, however long it is.
    [[nodiscard]] Status begin_keeping(const WiaFile& file, const GroupRequest& request, std::uint32_t list);
    // The group's next out.size() bytes; reading past the group's end is an error.
    [[nodiscard]] Status read(std::span<std::uint8_t> out);
    // Moves forward to `position` within the group, decoding what lies between.
    [[nodiscard]] Status skip_to(std::uint64_t position);

    // True while the stream stands inside `request` at or before `position`.
    bool can_reach(const GroupRequest& request, std::uint64_t position) const {
        return active_ && request_ == request && position_ <= position;
    }
    bool all_zero() const { return layout_.groups[request_.index].stored_size == 0; }

private:
    [[nodiscard]] Status begin_stored(const WiaFile& file, const GroupEntry& group, bool purge);
    [[nodiscard]] Status take_exception_lists(ByteSource& in);
    [[nodiscard]] Status take_exception_list(ByteSource& in, std::uint32_t list, std::uint16_t count);
    [[nodiscard]] Status read_data(std::span<std::uint8_t> out);

    const Layout& layout_;
    GroupRequest request_;
    bool active_ = false;
    std::uint64_t position_ = 0;  // data bytes handed out
    bool zero_ = false;
    bool packed_ = false;
    bool purge_ = false;
    ByteSource* payload_ = nullptr;  // where the (packed) data comes from
    StoredInput input_;
    std::unique_ptr<StreamDecoder> decoder_;
    PurgeStream purge_stream_;
    RvzUnpacker unpacker_;
    JunkGenerator junk_;
    std::vector<std::uint8_t> scratch_;
    std::vector<std::vector<HashException>> lists_;
    bool lists_kept_ = true;
    std::optional<std::uint32_t> only_list_;
    std::size_t kept_count_ = 0;
};

}  // namespace palmshore::disc::wia
