#include "disc/wia_group.h"

#include <algorithm>
#include <cstring>

#include <fmt/core.h>

#include "disc/rvz_packing.h"

namespace palmshore::disc::wia {

std::span<std::uint8_t> GroupDecoder::Buffer::get(std::size_t size) {
    if (size > capacity) {
        bytes.reset();
        bytes = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        capacity = size;
    }
    return {bytes.get(), size};
}

void GroupView::copy_to(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (out.empty()) return;
    if (all_zero) std::memset(out.data(), 0, out.size());
    else std::memcpy(out.data(), bytes.data() + offset, out.size());
}

Result<GroupView> GroupDecoder::decode(WiaFile& file, const GroupRequest& request) {
    if (have_cached_ && cached_ == request) return view_;
    have_cached_ = false;
    const GroupEntry& group = layout_.groups[request.index];
    auto failed = [&](const std::string& reason) { return fail(fmt::format("group {}: {}", request.index, reason)); };

    if (group.stored_size == 0) {
        view_ = {{}, true};
    } else {
        auto stored = stored_.get(group.stored_size);
        if (auto got = file.read_at(group.offset, stored); !got) return failed(got.error());
        Method method = layout_.rvz && !group.compressed ? Method::none : layout_.method;
        Status done = method == Method::none || method == Method::purge
                          ? decode_uncompressed(group, request, method)
                          : decode_compressed(request, group);
        if (!done) return failed(done.error());
    }
    cached_ = request;
    have_cached_ = true;
    return view_;
}

// NONE and PURGE store the exception lists as they are, padded to 4 bytes, before the data.
Status GroupDecoder::decode_uncompressed(const GroupEntry& group, const GroupRequest& request, Method method) {
    std::span<const std::uint8_t> stored{stored_.bytes.get(), group.stored_size};
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < request.exception_lists; ++i) {
        if (stored.size() - at < 2) return fail("exception list ends early");
        std::size_t count = load_be16(stored.data() + at);
        at += 2;
        if (count * exception_size > stored.size() - at) return fail("exception list ends early");
        at += count * exception_size;
    }
    if (request.exception_lists > 0) at = (at + 3) & ~std::size_t{3};
    if (at > stored.size()) return fail("exception list ends early");

    if (method == Method::purge) {
        auto data = data_.get(request.size);
        if (auto ok = purge_decode(stored, at, data); !ok) return ok;
        view_ = {data, false};
        return {};
    }
    std::span<const std::uint8_t> rest = stored.subspan(at);
    if (group.packed_size != 0) {
        if (rest.size() < group.packed_size) return fail("stored data ends early");
        MemorySource source(rest.first(group.packed_size));
        auto data = data_.get(request.size);
        if (auto ok = rvz_unpack(source, group.packed_size, data, request.position, junk_); !ok) return ok;
        view_ = {data, false};
        return {};
    }
    if (rest.size() < request.size) return fail("stored data ends early");
    view_ = {rest.first(request.size), false};  // served straight from the stored bytes
    return {};
}

Status GroupDecoder::decode_compressed(const GroupRequest& request, const GroupEntry& group) {
    if (!decoder_) {
        auto made = make_stream_decoder(layout_.method, layout_.compressor_data, layout_.max_stream);
        if (!made) return fail(made.error());
        decoder_ = std::move(*made);
    }
    if (auto ok = decoder_->begin({stored_.bytes.get(), group.stored_size}); !ok) return ok;
    if (auto ok = skip_exception_lists(*decoder_, request.exception_lists); !ok) return ok;
    auto data = data_.get(request.size);
    if (group.packed_size != 0) {
        if (auto ok = rvz_unpack(*decoder_, group.packed_size, data, request.position, junk_); !ok) return ok;
    } else if (auto ok = decoder_->read(data); !ok) {
        return ok;
    }
    view_ = {data, false};
    return {};
}

Status GroupDecoder::skip_exception_lists(ByteSource& in, std::uint32_t lists) {
    auto scratch = scratch_.get(0x10000);
    for (std::uint32_t i = 0; i < lists; ++i) {
        std::uint8_t count_bytes[2];
        if (auto ok = in.read(count_bytes); !ok) return ok;
        std::size_t left = load_be16(count_bytes) * exception_size;
        while (left > 0) {
            std::size_t n = std::min(left, scratch.size());
            if (auto ok = in.read(scratch.first(n)); !ok) return ok;
            left -= n;
        }
    }
    return {};
}

}  // namespace palmshore::disc::wia
