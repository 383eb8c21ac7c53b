/*
 * Decodes one group as a stream. begin picks the data's source from the group entry: zeros when
 * nothing is stored, the stored bytes as they are, a PurgeStream over them after a SHA-1 check, or
 * the reused StreamDecoder. It reads the exception lists ahead of the data and wraps the source in
 * the RvzUnpacker for packed groups. read and skip_to hand the data out in order, and any failure
 * clears active_ until the next begin.
 */
#include "disc/wia_group.h"

#include <algorithm>
#include <cstring>

#include <fmt/core.h>

#include "platform/crypto.h"

namespace palmshore::disc::wia {

namespace {

// Size of the buffer that discards skipped lists and data, grown only when first needed.
constexpr std::size_t scratch_size = 0x10000;

// SHA-1 of a PURGE group's stored bytes but the last 20, read a piece at a time.
Result<std::array<std::uint8_t, sha1_size>> stored_sha1(StoredInput& input) {
    auto hasher = platform::Hasher::create(platform::HashKind::sha1);
    if (!hasher) return fail(fmt::format("cannot start SHA-1: {}", hasher.error().message()));
    // The input ends with an empty piece once its range, here without the digest, is used up.
    while (true) {
        auto piece = input.next();
        if (!piece) return fail(piece.error());
        if (piece->empty()) break;
        if (auto error = hasher->update(*piece)) return fail(fmt::format("cannot compute SHA-1: {}", error.message()));
    }
    std::array<std::uint8_t, sha1_size> digest{};
    if (auto error = hasher->finish(digest)) return fail(fmt::format("cannot compute SHA-1: {}", error.message()));
    return digest;
}

}  // namespace

std::optional<GroupRequest> following_group(const GroupRequest& request) {
    // With position 0x400000, stride 0x200000 and area_end 0x500000, only 0x100000 is left, so
    // there is no next group; from 0x200000 the next starts at 0x400000 holding 0x100000 bytes.
    if (request.stride == 0 || request.area_end - request.position <= request.stride) return std::nullopt;
    GroupRequest next = request;
    next.index = request.index + 1;
    next.position = request.position + request.stride;
    next.size = std::min(request.stride, request.area_end - next.position);
    return next;
}

// The entries of list `list`; `in` stands after its count. Lists longer than a few Wii groups can
// need are passed over unkept (whoever wants them decodes them again), so that a bad image
// cannot make every decoded group hold megabytes of them.
Status GroupStream::take_exception_list(ByteSource& in, std::uint32_t list, std::uint16_t count) {
    // The count includes lists passed over; once one list is dropped, lists_kept_ stays false and
    // later lists are dropped too, unless begin_keeping named them.
    kept_count_ += count;
    const bool keep = only_list_ ? *only_list_ == list
                                 : lists_kept_ && count <= max_exceptions_per_list && kept_count_ <= max_kept_exceptions;
    if (!keep) {
        lists_kept_ = false;
        if (scratch_.size() < scratch_size) scratch_.resize(scratch_size);
        // A u16 count bounds this at 65535 * 22 bytes.
        for (std::size_t left = std::size_t{count} * exception_size; left > 0;) {
            std::size_t n = std::min(left, scratch_.size());
            if (auto ok = in.read(std::span(scratch_).first(n)); !ok) return ok;
            left -= n;
        }
        return {};
    }
    std::vector<HashException>& kept = lists_[list];
    kept.resize(count);
    for (HashException& exception : kept) {
        std::uint8_t entry[exception_size];
        if (auto ok = in.read(entry); !ok) return ok;
        exception.offset = load_be16(entry);
        std::memcpy(exception.hash.data(), entry + 2, hash_size);
    }
    return {};
}

Status GroupStream::begin_keeping(const WiaFile& file, const GroupRequest& request, std::uint32_t list) {
    // only_list_ is cleared even when begin fails.
    only_list_ = list;
    Status begun = begin(file, request);
    only_list_.reset();
    return begun;
}

Status GroupStream::begin(const WiaFile& file, const GroupRequest& request) {
    // Reset comes before anything can fail, so a failed begin leaves the stream inactive and the
    // previous group's lists gone.
    active_ = false;
    lists_.clear();
    lists_kept_ = true;
    kept_count_ = 0;
    request_ = request;
    position_ = 0;
    const GroupEntry& group = layout_.groups[request.index];
    zero_ = group.stored_size == 0;
    packed_ = false;
    purge_ = false;
    if (zero_) {
        active_ = true;
        return {};
    }
    // RVZ groups without the compressed bit are stored as they are.
    Method method = layout_.rvz && !group.compressed ? Method::none : layout_.method;
    if (method == Method::none || method == Method::purge) {
        if (auto ok = begin_stored(file, group, method == Method::purge); !ok) return ok;
    } else {
        if (!decoder_) {
            auto made = make_stream_decoder(layout_.method, layout_.compressor_data, layout_.max_stream);
            if (!made) return fail(made.error());
            decoder_ = std::move(*made);
        }
        input_.begin(file, group.offset, group.stored_size);
        if (auto ok = decoder_->begin(input_); !ok) return ok;
        // The lists come first in the decoded stream, so they are read before any data.
        if (auto ok = take_exception_lists(*decoder_); !ok) return ok;
        payload_ = decoder_.get();
    }
    if (group.packed_size != 0) {
        packed_ = true;
        // The unpacker turns packed_size payload bytes into the request's size of data, given its
        // position and the junk generator.
        unpacker_.begin(*payload_, group.packed_size, request.size, request.position, junk_);
    }
    active_ = true;
    return {};
}

// NONE and PURGE store the exception lists as they are, padded to 4 bytes, before the data;
// PURGE ends with the SHA-1 of everything before it, checked before any data is served.
Status GroupStream::begin_stored(const WiaFile& file, const GroupEntry& group, bool purge) {
    std::uint64_t stored = group.stored_size;
    // For 1000 stored bytes, bytes 0-979 are hashed and compared with bytes 980-999; the input
    // then restarts to read them again.
    if (purge) {
        if (stored < sha1_size) return fail("PURGE data ends early");
        stored -= sha1_size;
        input_.begin(file, group.offset, stored);
        auto digest = stored_sha1(input_);
        if (!digest) return fail(digest.error());
        std::array<std::uint8_t, sha1_size> expected;
        if (auto got = file.read_at(group.offset + stored, expected); !got) return got;
        if (*digest != expected) return fail("PURGE data does not match its SHA-1");
    }
    input_.begin(file, group.offset, stored);
    lists_.resize(request_.exception_lists);
    for (std::uint32_t i = 0; i < request_.exception_lists; ++i) {
        // Checking against what is left first gives a clear reason: a count of 3 needs 66 more
        // bytes.
        if (input_.remaining() < 2) return fail("exception list ends early");
        std::uint8_t count_bytes[2];
        if (auto ok = input_.read(count_bytes); !ok) return ok;
        std::uint64_t size = std::uint64_t{load_be16(count_bytes)} * exception_size;
        if (size > input_.remaining()) return fail("exception list ends early");
        if (auto ok = take_exception_list(input_, i, load_be16(count_bytes)); !ok) return ok;
    }
    if (request_.exception_lists > 0) {
        // Pads the bytes taken to a multiple of 4: one list of two exceptions takes 2 + 44 = 46,
        // so 2 are skipped.
        std::uint64_t padding = (4 - input_.taken() % 4) % 4;
        if (padding > input_.remaining()) return fail("exception list ends early");
        if (auto ok = input_.skip(padding); !ok) return ok;
    }
    if (purge) {
        purge_ = true;
        purge_stream_.begin(input_, input_.remaining(), request_.size);
        payload_ = &purge_stream_;
        return {};
    }
    // Checked now so that a short group fails in begin, not mid-read.
    std::uint64_t needed = group.packed_size != 0 ? group.packed_size : request_.size;
    if (input_.remaining() < needed) return fail("stored data ends early");
    payload_ = &input_;
    return {};
}

// The decoded length is not known beforehand, so short data fails in the decoder's read; no
// padding is skipped.
Status GroupStream::take_exception_lists(ByteSource& in) {
    lists_.resize(request_.exception_lists);
    for (std::uint32_t i = 0; i < request_.exception_lists; ++i) {
        std::uint8_t count_bytes[2];
        if (auto ok = in.read(count_bytes); !ok) return ok;
        if (auto ok = take_exception_list(in, i, load_be16(count_bytes)); !ok) return ok;
    }
    return {};
}

Status GroupStream::read_data(std::span<std::uint8_t> out) {
    if (zero_) {
        std::memset(out.data(), 0, out.size());
        return {};
    }
    if (packed_) return unpacker_.read(out);
    return payload_->read(out);
}

Status GroupStream::read(std::span<std::uint8_t> out) {
    if (!active_) return fail("the group is not being decoded");
    if (out.size() > request_.size - position_) return fail("read past the end of the group");
    if (out.empty()) return {};
    Status done = read_data(out);
    if (done) {
        position_ += out.size();
        // Leftover packed data or PURGE segments are checked only once the last byte is out; any
        // failure deactivates the stream.
        if (position_ == request_.size) {
            if (packed_) done = unpacker_.finish();
            else if (purge_) done = purge_stream_.finish();
        }
    }
    if (!done) active_ = false;
    return done;
}

Status GroupStream::skip_to(std::uint64_t position) {
    if (!active_ || position < position_ || position > request_.size) return fail("cannot skip within the group");
    // Zeros and unpacked NONE data are skipped by moving the stored input; anything else is
    // decoded into scratch_ and discarded.
    if (zero_ || (!packed_ && !purge_ && payload_ == &input_)) {
        if (!zero_) {
            if (auto ok = input_.skip(position - position_); !ok) {
                active_ = false;
                return ok;
            }
        }
        position_ = position;
        return {};
    }
    if (scratch_.size() < scratch_size) scratch_.resize(scratch_size);
    while (position_ < position) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(scratch_.size(), position - position_));
        if (auto ok = read(std::span(scratch_).first(n)); !ok) return ok;
    }
    return {};
}

}  // namespace palmshore::disc::wia
