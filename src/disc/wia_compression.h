// The compression methods of WIA and RVZ files (formats/wia-rvz.md section 4).
//
// Every stored blob (a table or a group) is an independent stream. BZIP2, LZMA, LZMA2 and
// Zstandard blobs are decoded through a StreamDecoder, created once per decoding thread and
// reused blob after blob so that its buffers are allocated once. The decoder pulls the stored
// bytes piece by piece from an InputSource and hands out its output in whatever amounts the
// caller asks for, so neither a blob nor its output has to be held whole, however large the
// file's chunks are. PURGE and NONE blobs are read by the caller (PurgeStream), because their
// exception lists are stored outside the stream.
//
// Errors are reason texts ("bad LZMA data", "compressed data ends early") for the reader to put
// in context.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "disc/wia_format.h"
#include "util/result.h"

namespace palmshore::disc::wia {

// Something that yields bytes in order: a decompressor, or stored bytes read as they are.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Produces exactly out.size() more bytes, or fails.
    [[nodiscard]] virtual Status read(std::span<std::uint8_t> out) = 0;
};

// Stored bytes handed to a decompressor piece by piece.
class InputSource {
public:
    virtual ~InputSource() = default;
    // The next stored bytes, valid until the next call; empty when there are no more.
    [[nodiscard]] virtual Result<std::span<const std::uint8_t>> next() = 0;
};

class StreamDecoder : public ByteSource {
public:
    // Starts decoding one blob, whose stored bytes come from `input` until the next begin().
    [[nodiscard]] virtual Status begin(InputSource& input) = 0;
};

// A decoder for BZIP2, LZMA, LZMA2 or Zstandard. `compressor_data` holds the method's properties
// from header 2 (5 bytes for LZMA, 1 for LZMA2, none otherwise). `max_output` is the most that
// one blob may produce; it caps the LZMA dictionary, which the decoder would otherwise allocate
// at whatever size the file claims.
// The largest LZMA or LZMA2 dictionary a file may declare: what the reference writers use at
// their strongest setting. A file that declares more is refused ("bad LZMA2 dictionary size")
// rather than given the memory; within it, each decoder's dictionary is capped at `max_output`.
inline constexpr std::uint64_t max_lzma_dictionary = 64u << 20;

// Checks the method's properties: their length, their ranges and the dictionary size.
[[nodiscard]] Status check_compressor_data(Method method, std::span<const std::uint8_t> compressor_data);

[[nodiscard]] Result<std::unique_ptr<StreamDecoder>> make_stream_decoder(Method method,
                                                                         std::span<const std::uint8_t> compressor_data,
                                                                         std::uint64_t max_output);

// Bytes in memory, as an input (all in one piece) or read as they are (method NONE).
class MemorySource final : public ByteSource, public InputSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    [[nodiscard]] Status read(std::span<std::uint8_t> out) override;
    [[nodiscard]] Result<std::span<const std::uint8_t>> next() override;

private:
    std::span<const std::uint8_t> bytes_;
};

// The segments of a PURGE blob turned back into data (formats/wia-rvz.md 4.1): every byte that
// no segment covers is zero. The blob's SHA-1 is the caller's to check first.
class PurgeStream final : public ByteSource {
public:
    // The segments are the next `segments_size` bytes of `in`; they describe `out_size` bytes.
    void begin(ByteSource& in, std::uint64_t segments_size, std::uint64_t out_size);
    // The next out.size() bytes of the data.
    [[nodiscard]] Status read(std::span<std::uint8_t> out) override;
    // Once all the data is out: what is left of the segments must describe nothing more.
    [[nodiscard]] Status finish();

private:
    [[nodiscard]] Status next_segment();

    ByteSource* in_ = nullptr;
    std::uint64_t left_ = 0;  // segment bytes not yet read from `in_`
    std::uint64_t out_size_ = 0;
    std::uint64_t produced_ = 0;
    bool in_segment_ = false;
    std::uint64_t segment_offset_ = 0;
    std::uint64_t segment_left_ = 0;
};

// Decodes a PURGE blob held in memory: `blob` is the whole stored blob, whose last 20 bytes are
// the SHA-1 of everything before them; the segments start at `segments_start`. Fills all of `out`.
[[nodiscard]] Status purge_decode(std::span<const std::uint8_t> blob, std::size_t segments_start,
                                  std::span<std::uint8_t> out);

// Decodes a table stored with the file's method into exactly `out`.
[[nodiscard]] Status decode_table(Method method, StreamDecoder* decoder, std::span<const std::uint8_t> blob,
                                  std::span<std::uint8_t> out);

std::array<std::uint8_t, sha1_size> sha1(std::span<const std::uint8_t> bytes);

}  // namespace palmshore::disc::wia
