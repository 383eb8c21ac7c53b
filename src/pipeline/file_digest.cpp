/*
 * Computes a file's SHA-256 by reading it at explicit offsets into one 1 MiB buffer and feeding
 * each piece to the hash. An open or read error becomes a "Cannot ..." failure naming the path.
 */
#include "pipeline/file_digest.h"

#include <cstdint>
#include <vector>

#include "platform/input_file.h"
#include "util/file_ops.h"
#include "util/sha256.h"

namespace palmshore {

Result<std::string> file_sha256(const std::filesystem::path& path) {
    constexpr std::size_t piece = 1 << 20;
    auto file = platform::InputFile::open(path);
    if (!file) return fail(cannot("open", path, file.error()));
    std::vector<std::uint8_t> buffer(piece);
    Sha256 hash;
    std::uint64_t offset = 0;
    while (true) {
        auto got = file->read_at(offset, buffer);
        if (!got) return fail(cannot("read", path, got.error()));
        // Only a zero-byte read ends the loop; a short read just advances the offset.
        if (*got == 0) break;
        // Only the bytes just read are hashed, since the buffer's tail may hold bytes from an
        // earlier piece.
        hash.update(std::span<const std::uint8_t>(buffer.data(), *got));
        offset += *got;
    }
    return hash.finish_hex();
}

}  // namespace palmshore
