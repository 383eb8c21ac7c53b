// Decoding one group of a WIA or RVZ file into its data (formats/wia-rvz.md section 7.3).
//
// A GroupDecoder belongs to one reader: it owns the reader's decompressor, junk generator and
// buffers, all allocated once and reused, and keeps the last decoded group so that sequential
// reads decode each group once. Exception lists are skipped: they only matter for rebuilding
// the hashes of encrypted clusters, and the reader serves partition data decrypted.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "disc/wia_compression.h"
#include "disc/wia_file.h"
#include "disc/wia_layout.h"
#include "disc/wii_junk.h"
#include "util/result.h"

namespace palmshore::disc::wia {

// Which group to decode, and what it covers.
struct GroupRequest {
    std::uint32_t index = 0;          // into the group table
    std::uint64_t position = 0;       // disc offset or partition data offset of its first byte
    std::uint64_t size = 0;           // bytes of data the group holds
    std::uint32_t exception_lists = 0;
    bool operator==(const GroupRequest&) const = default;
};

// A decoded group: its bytes, or for a group stored as "all zero" nothing, so that empty disc
// areas cost neither memory nor copying.
struct GroupView {
    std::span<const std::uint8_t> bytes;  // empty when all_zero
    bool all_zero = false;

    // Copies `out.size()` bytes from `offset` within the group.
    void copy_to(std::uint64_t offset, std::span<std::uint8_t> out) const;
};

class GroupDecoder {
public:
    explicit GroupDecoder(const Layout& layout) : layout_(layout) {}

    // The group's data, valid until the next call. Errors name the group.
    [[nodiscard]] Result<GroupView> decode(WiaFile& file, const GroupRequest& request);

private:
    // A buffer that grows to the largest size asked for and is never zero-filled.
    struct Buffer {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t capacity = 0;
        std::span<std::uint8_t> get(std::size_t size);
    };

    Status decode_uncompressed(const GroupEntry& group, const GroupRequest& request, Method method);
    Status decode_compressed(const GroupRequest& request, const GroupEntry& group);
    Status skip_exception_lists(ByteSource& in, std::uint32_t lists);

    const Layout& layout_;
    std::unique_ptr<StreamDecoder> decoder_;
    JunkGenerator junk_;
    Buffer stored_;
    Buffer data_;
    Buffer scratch_;
    GroupView view_;
    GroupRequest cached_;
    bool have_cached_ = false;
};

}  // namespace palmshore::disc::wia
