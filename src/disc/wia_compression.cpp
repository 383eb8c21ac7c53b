/*
 * Decoders that turn a WIA or RVZ blob back into its bytes, plus PURGE segment decoding and a
 * SHA-1 helper. make_stream_decoder checks the compressor data, then builds an LZMA, LZMA2, bzip2
 * or Zstandard decoder; each is started with begin on an InputSource and pulls pieces from it with
 * next as read asks for output, taking an empty piece as the end of input. MemorySource hands out
 * its whole span as one piece, then empty ones. decode_table chooses by method between a plain
 * copy, PURGE decoding and a stream decoder. PurgeStream rebuilds data from ordered segments,
 * filling gaps with zeros.
 */
#include "disc/wia_compression.h"

#include <bzlib.h>
#include <lzma.h>
#include <zstd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include <fmt/core.h>

#include "platform/crypto.h"

namespace palmshore::disc::wia {

namespace {

// Shared message for input that runs out before the requested output is produced.
constexpr const char* ends_early = "compressed data ends early";

// liblzma decodes raw LZMA1 and LZMA2 data with the properties from header 2.
class LzmaDecoder final : public StreamDecoder {
public:
    // options carries lc, lp, pb and dict_size from make_stream_decoder; name_ only labels error
    // messages.
    LzmaDecoder(lzma_vli filter_id, lzma_options_lzma options, const char* name)
        : filter_id_(filter_id), options_(options), name_(name) {}
    ~LzmaDecoder() override { lzma_end(&stream_); }

    Status begin(InputSource& input) override {
        lzma_filter filters[2] = {{filter_id_, &options_}, {LZMA_VLI_UNKNOWN, nullptr}};
        // Re-initialising the same stream keeps its dictionary when the size is unchanged.
        lzma_ret ret = lzma_raw_decoder(&stream_, filters);
        if (ret == LZMA_MEM_ERROR) return fail(fmt::format("not enough memory for the {} decoder", name_));
        if (ret != LZMA_OK) return fail(fmt::format("unsupported {} properties", name_));
        input_ = &input;
        input_done_ = false;
        // Input pending from the previous blob is dropped; the next read pulls from the new
        // source.
        stream_.next_in = nullptr;
        stream_.avail_in = 0;
        return {};
    }

    Status read(std::span<std::uint8_t> out) override {
        // A read before a successful begin has no source.
        if (input_ == nullptr) return fail(fmt::format("bad {} data", name_));
        stream_.next_out = out.data();
        stream_.avail_out = out.size();
        while (stream_.avail_out > 0) {
            // A new piece is fetched only when the last is used up; an empty piece marks the end
            // and switches lzma_code to LZMA_FINISH.
            if (stream_.avail_in == 0 && !input_done_) {
                auto piece = input_->next();
                if (!piece) return fail(piece.error());
                input_done_ = piece->empty();
                stream_.next_in = piece->data();
                stream_.avail_in = piece->size();
            }
            // Streams may or may not carry an end marker; stop as soon as enough bytes are out.
            lzma_ret ret = lzma_code(&stream_, input_done_ ? LZMA_FINISH : LZMA_RUN);
            // LZMA_OK with output still wanted loops to feed more input.
            if (ret == LZMA_OK) continue;
            if (ret == LZMA_STREAM_END && stream_.avail_out == 0) break;
            // Stream end with output left, or LZMA_BUF_ERROR when liblzma can make no progress,
            // both mean the data ran out before out was full.
            if (ret == LZMA_STREAM_END || ret == LZMA_BUF_ERROR) return fail(ends_early);
            if (ret == LZMA_MEM_ERROR) return fail(fmt::format("not enough memory for the {} decoder", name_));
            return fail(fmt::format("bad {} data", name_));
        }
        return {};
    }

private:
    lzma_stream stream_ = LZMA_STREAM_INIT;
    lzma_vli filter_id_;
    lzma_options_lzma options_;
    const char* name_;
    InputSource* input_ = nullptr;
    bool input_done_ = false;
};

class Bzip2Decoder final : public StreamDecoder {
public:
    ~Bzip2Decoder() override { end(); }

    Status begin(InputSource& input) override {
        // A decoder reused for a new blob ends its old bzip2 stream first; the zeroed stream
        // leaves bzalloc, bzfree and opaque null, so bzlib uses its default allocator.
        end();
        std::memset(&stream_, 0, sizeof stream_);
        // Verbosity 0 and small 0, bzlib's normal faster mode.
        if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) return fail("cannot start the bzip2 decoder");
        started_ = true;
        input_ = &input;
        input_done_ = false;
        piece_ = {};
        return {};
    }

    Status read(std::span<std::uint8_t> out) override {
        if (!started_) return fail("bad bzip2 data");
        std::size_t done = 0;
        while (done < out.size()) {
            // piece_ carries input left over from the previous read call, so a piece is fetched
            // only once it is used up.
            if (piece_.empty() && !input_done_) {
                auto piece = input_->next();
                if (!piece) return fail(piece.error());
                input_done_ = piece->empty();
                piece_ = *piece;
            }
            // bzip2 counts in unsigned int: feed at most 1 GiB at a time.
            std::size_t in_now = std::min<std::size_t>(piece_.size(), 1u << 30);
            std::size_t out_now = std::min<std::size_t>(out.size() - done, 1u << 30);
            stream_.next_in = const_cast<char*>(reinterpret_cast<const char*>(piece_.data()));
            stream_.avail_in = static_cast<unsigned>(in_now);
            stream_.next_out = reinterpret_cast<char*>(out.data() + done);
            stream_.avail_out = static_cast<unsigned>(out_now);
            int ret = BZ2_bzDecompress(&stream_);
            // Progress is taken from what bzlib left in avail_in and avail_out: in_now 100 with
            // avail_in 40 afterwards means 60 bytes were used and piece_ moves on by 60.
            std::size_t used = in_now - stream_.avail_in;
            std::size_t made = out_now - stream_.avail_out;
            piece_ = piece_.subspan(used);
            done += made;
            // The end of the bzip2 stream is accepted only when out is already full.
            if (ret == BZ_STREAM_END) {
                if (done < out.size()) return fail(ends_early);
                break;
            }
            if (ret != BZ_OK) return fail("bad bzip2 data");
            // No input used, no output made and no more input means the stream is cut short;
            // without this the loop would spin.
            if (used == 0 && made == 0 && input_done_) return fail(ends_early);
        }
        return {};
    }

private:
    void end() {
        if (started_) BZ2_bzDecompressEnd(&stream_);
        started_ = false;
    }

    bz_stream stream_{};
    bool started_ = false;
    InputSource* input_ = nullptr;
    bool input_done_ = false;
    std::span<const std::uint8_t> piece_;
};

class ZstdDecoder final : public StreamDecoder {
public:
    ZstdDecoder() : context_(ZSTD_createDCtx()) {}
    ~ZstdDecoder() override { ZSTD_freeDCtx(context_); }
    bool valid() const { return context_ != nullptr; }

    Status begin(InputSource& input) override {
        // Resetting only the session drops any half-decoded frame but keeps the context's
        // parameters.
        ZSTD_DCtx_reset(context_, ZSTD_reset_session_only);
        input_ = &input;
        input_done_ = false;
        // An empty input buffer makes the first read fetch a piece.
        piece_ = {nullptr, 0, 0};
        finished_ = false;
        return {};
    }

    Status read(std::span<std::uint8_t> out) override {
        if (input_ == nullptr) return fail(ends_early);
        ZSTD_outBuffer output{out.data(), out.size(), 0};
        while (output.pos < output.size) {
            // Once the frame is complete, any further output wanted is more than the frame holds.
            if (finished_) return fail(ends_early);
            if (piece_.pos == piece_.size && !input_done_) {
                auto piece = input_->next();
                if (!piece) return fail(piece.error());
                input_done_ = piece->empty();
                piece_ = {piece->data(), piece->size(), 0};
            }
            std::size_t in_before = piece_.pos, out_before = output.pos;
            std::size_t ret = ZSTD_decompressStream(context_, &output, &piece_);
            if (ZSTD_isError(ret)) return fail(fmt::format("bad Zstandard data ({})", ZSTD_getErrorName(ret)));
            // A return of 0 means the frame is fully decoded and flushed.
            if (ret == 0) finished_ = true;  // the frame is complete
            else if (piece_.pos == in_before && output.pos == out_before && input_done_) return fail(ends_early);
        }
        return {};
    }

private:
    ZSTD_DCtx* context_;
    InputSource* input_ = nullptr;
    bool input_done_ = false;
    ZSTD_inBuffer piece_{};
    bool finished_ = false;
};

// Example: a declared 64 MiB dictionary for a blob of at most 2 MiB output becomes 2 MiB; a tiny
// max_output is raised to LZMA_DICT_SIZE_MIN.
std::uint32_t clamp_dictionary(std::uint64_t declared, std::uint64_t max_output) {
    // A dictionary larger than everything one blob can produce is never used.
    std::uint64_t needed = std::max<std::uint64_t>(max_output, LZMA_DICT_SIZE_MIN);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>({declared, needed, 0xFFFFFFFFull}));
}

// The dictionary size the properties declare, for LZMA and LZMA2; 0 for other methods.
Result<std::uint64_t> declared_dictionary(Method method, std::span<const std::uint8_t> data) {
    if (method == Method::lzma) {
        // The first byte packs the properties as (pb * 5 + lp) * 9 + lc, so valid values lie below
        // 225; the next four bytes are the dictionary size, little-endian.
        if (data.size() != 5 || data[0] >= 9 * 5 * 5) return fail("bad LZMA properties");
        return std::uint64_t{data[1]} | (std::uint64_t{data[2]} << 8) | (std::uint64_t{data[3]} << 16) |
               (std::uint64_t{data[4]} << 24);
    }
    if (method == Method::lzma2) {
        if (data.size() != 1 || data[0] > 40) return fail("bad LZMA2 properties");
        unsigned p = data[0];
        // Example: 18 gives 2 << 20 = 2 MiB, 23 gives 3 << 22 = 12 MiB, 0 gives 4 KiB; 40 gives
        // 0xFFFFFFFF.
        return p == 40 ? 0xFFFFFFFFull : (std::uint64_t{2} | (p & 1)) << (p / 2 + 11);
    }
    return std::uint64_t{0};
}

}  // namespace

// Methods other than LZMA and LZMA2 declare 0 here and always pass.
Status check_compressor_data(Method method, std::span<const std::uint8_t> data) {
    auto dict = declared_dictionary(method, data);
    if (!dict) return fail(dict.error());
    if (*dict > max_lzma_dictionary)
        return fail(fmt::format("bad {} dictionary size: {} bytes, more than the {} MiB any writer uses",
                                method == Method::lzma ? "LZMA" : "LZMA2", *dict, max_lzma_dictionary >> 20));
    return {};
}

Result<std::unique_ptr<StreamDecoder>> make_stream_decoder(Method method, std::span<const std::uint8_t> data,
                                                           std::uint64_t max_output) {
    // This check has required the property sizes, so data[0] exists below and the later
    // dereferences of declared_dictionary hold a value.
    if (auto checked = check_compressor_data(method, data); !checked) return fail(checked.error());
    switch (method) {
    case Method::bzip2:
        return std::make_unique<Bzip2Decoder>();
    case Method::zstd: {
        auto decoder = std::make_unique<ZstdDecoder>();
        if (!decoder->valid()) return fail("cannot start the Zstandard decoder");
        return decoder;
    }
    case Method::lzma: {
        // Example: 0x5D gives lc 93 % 9 = 3, then 10 gives lp 0 and pb 2.
        unsigned d = data[0];
        lzma_options_lzma options{};
        options.lc = d % 9;
        d /= 9;
        options.lp = d % 5;
        options.pb = d / 5;
        options.dict_size = clamp_dictionary(*declared_dictionary(method, data), max_output);
        return std::make_unique<LzmaDecoder>(LZMA_FILTER_LZMA1, options, "LZMA");
    }
    case Method::lzma2: {
        lzma_options_lzma options{};
        options.dict_size = clamp_dictionary(*declared_dictionary(method, data), max_output);
        return std::make_unique<LzmaDecoder>(LZMA_FILTER_LZMA2, options, "LZMA2");
    }
    // Stored and PURGE data get no stream decoder; decode_table handles them itself.
    case Method::none:
    case Method::purge:
        break;
    }
    return fail("no stream decoder for this compression method");
}

Status MemorySource::read(std::span<std::uint8_t> out) {
    // All or nothing: a short read fails and consumes nothing.
    if (out.size() > bytes_.size()) return fail("stored data ends early");
    if (!out.empty()) std::memcpy(out.data(), bytes_.data(), out.size());
    bytes_ = bytes_.subspan(out.size());
    return {};
}

Result<std::span<const std::uint8_t>> MemorySource::next() {
    // The whole remainder goes out as one piece; the next call returns an empty span, which the
    // decoders take as the end of input.
    auto piece = bytes_;
    bytes_ = {};
    return piece;
}

// A hasher that cannot be set up leaves the digest zero, which no stored digest matches: the
// caller then reports the data as damaged rather than trusting it.
std::array<std::uint8_t, sha1_size> sha1(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, sha1_size> digest{};
    if (auto hasher = platform::Hasher::create(platform::HashKind::sha1); hasher && !hasher->update(bytes))
        if (hasher->finish(digest)) digest.fill(0);
    return digest;
}

// segments_size counts the segment headers and data still to read from in; out_size is the length
// to produce.
void PurgeStream::begin(ByteSource& in, std::uint64_t segments_size, std::uint64_t out_size) {
    in_ = &in;
    left_ = segments_size;
    out_size_ = out_size;
    produced_ = 0;
    in_segment_ = false;
}

// Reads the next segment header; segments must come in order and stay inside the data.
Status PurgeStream::next_segment() {
    if (left_ < 8) return fail("PURGE segment header ends early");
    std::uint8_t head[8];
    if (auto got = in_->read(head); !got) return got;
    left_ -= 8;
    // Each header is a be32 offset and be32 length into the output; both fit in 32 bits, so offset
    // + length cannot overflow 64 bits.
    std::uint64_t offset = load_be32(head);
    std::uint64_t length = load_be32(head + 4);
    if (length > left_) return fail("PURGE segment ends early");
    // offset may not fall before bytes already produced, so segments come in order and never
    // overlap.
    if (offset < produced_ || offset + length > out_size_) return fail("PURGE segment out of place");
    in_segment_ = true;
    segment_offset_ = offset;
    segment_left_ = length;
    return {};
}

Status PurgeStream::read(std::span<std::uint8_t> out) {
    // Output may be read in pieces, but never beyond out_size.
    if (out.size() > out_size_ - produced_) return fail("PURGE data read past its end");
    while (!out.empty()) {
        // A segment closes only once its data is out and its offset reached, so even an empty
        // segment makes the zeros before it. Example: out_size 0x100 with one segment of 0x10
        // bytes at 0x40 reads as 0x40 zeros, the 0x10 bytes, then 0xB0 zeros.
        if (in_segment_ && segment_left_ == 0 && produced_ >= segment_offset_) in_segment_ = false;
        if (!in_segment_ && left_ > 0) {
            if (auto ok = next_segment(); !ok) return ok;
            continue;
        }
        std::size_t n;
        if (!in_segment_) {  // no segments left: zeros to the end
            n = out.size();
            std::memset(out.data(), 0, n);
        } else if (produced_ < segment_offset_) {  // the gap before the segment
            n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), segment_offset_ - produced_));
            std::memset(out.data(), 0, n);
        } else {
            n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), segment_left_));
            // Segment data counts against left_ as well as the segment, since headers and data
            // share that budget.
            if (auto got = in_->read(out.first(n)); !got) return got;
            segment_left_ -= n;
            left_ -= n;
        }
        produced_ += n;
        out = out.subspan(n);
    }
    return {};
}

Status PurgeStream::finish() {
    // Only empty segments at the very end may remain.
    while (true) {
        // A segment still holding data means the output ended before it did.
        if (in_segment_ && segment_left_ > 0) return fail("PURGE segment out of place");
        in_segment_ = false;
        if (left_ == 0) return {};
        // Any later header must still pass the order and bounds checks; one carrying data fails on
        // the next pass.
        if (auto ok = next_segment(); !ok) return ok;
    }
}

Status purge_decode(std::span<const std::uint8_t> blob, std::size_t segments_start, std::span<std::uint8_t> out) {
    // The blob ends with a SHA-1 of every byte before it, including any before segments_start: a
    // 100-byte blob has 80 hashed bytes, and segments_start may not exceed 80.
    if (blob.size() < sha1_size || segments_start > blob.size() - sha1_size) return fail("PURGE data ends early");
    std::size_t hashed = blob.size() - sha1_size;
    if (sha1(blob.first(hashed)) != load<std::array<std::uint8_t, sha1_size>>(blob.subspan(hashed)))
        return fail("PURGE data does not match its SHA-1");
    // The segments are the bytes between segments_start and the digest.
    MemorySource segments(blob.subspan(segments_start, hashed - segments_start));
    PurgeStream stream;
    stream.begin(segments, hashed - segments_start, out.size());
    if (auto ok = stream.read(out); !ok) return ok;
    // read has filled all of out, so finish sees whatever segments remain after the last output
    // byte.
    return stream.finish();
}

Status decode_table(Method method, StreamDecoder* decoder, std::span<const std::uint8_t> blob,
                    std::span<std::uint8_t> out) {
    switch (method) {
    case Method::none:
        // Stored bytes beyond out.size() are ignored.
        if (blob.size() < out.size()) return fail("stored data ends early");
        if (!out.empty()) std::memcpy(out.data(), blob.data(), out.size());
        return {};
    case Method::purge:
        // Table blobs carry no prefix, so the segments start at byte 0.
        return purge_decode(blob, 0, out);
    default: {
        // The whole blob is one piece, so the decoder sees the end of input right after it.
        MemorySource input(blob);
        if (auto started = decoder->begin(input); !started) return started;
        return decoder->read(out);
    }
    }
}

}  // namespace palmshore::disc::wia
