// The compression methods of WIA and RVZ files (formats/wia-rvz.md section 4).
//
// Every stored blob (a table or a group) is an independent stream. BZIP2, LZMA, LZMA2 and
// Zstandard blobs are decoded through a StreamDecoder, created once per reader and reused blob
// after blob so that its buffers are allocated once. PURGE and NONE blobs are decoded in place
// by the caller (purge_decode), because their exception lists are stored outside the stream.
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

class StreamDecoder : public ByteSource {
public:
    // Starts decoding one blob; the bytes must stay valid until the next begin().
    [[nodiscard]] virtual Status begin(std::span<const std::uint8_t> blob) = 0;
};

// A decoder for BZIP2, LZMA, LZMA2 or Zstandard. `compressor_data` holds the method's properties
// from header 2 (5 bytes for LZMA, 1 for LZMA2, none otherwise). `max_output` is the most that
// one blob may produce; it caps the LZMA dictionary, which the decoder would otherwise allocate
// at whatever size the file claims.
[[nodiscard]] Result<std::unique_ptr<StreamDecoder>> make_stream_decoder(Method method,
                                                                         std::span<const std::uint8_t> compressor_data,
                                                                         std::uint64_t max_output);

// Reads stored bytes as they are (method NONE).
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    [[nodiscard]] Status read(std::span<std::uint8_t> out) override;

private:
    std::span<const std::uint8_t> bytes_;
};

// Decodes a PURGE blob: `blob` is the whole stored blob, whose last 20 bytes are the SHA-1 of
// everything before them; the segments start at `segments_start`. Fills all of `out`.
[[nodiscard]] Status purge_decode(std::span<const std::uint8_t> blob, std::size_t segments_start,
                                  std::span<std::uint8_t> out);

// Decodes a table stored with the file's method into exactly `out`.
[[nodiscard]] Status decode_table(Method method, StreamDecoder* decoder, std::span<const std::uint8_t> blob,
                                  std::span<std::uint8_t> out);

std::array<std::uint8_t, sha1_size> sha1(std::span<const std::uint8_t> bytes);

}  // namespace palmshore::disc::wia
