/*
 * Decodes the fixed disc-header fields from raw bytes, tests for either magic word, and reads the
 * header through a DiscReader.
 */
#include "disc/disc_header.h"

#include <algorithm>

#include "disc/byte_order.h"

namespace palmshore::disc {

DiscHeader parse_disc_header(std::span<const std::uint8_t> bytes) {
    DiscHeader header;
    // Input that is too short gives an all-zero header, for which is_wii() is false.
    if (bytes.size() < 0x62) return header;
    std::copy_n(bytes.begin(), 6, header.game_id.begin());
    header.disc_version = bytes[7];
    header.wii_magic_word = load_be32(&bytes[0x18]);
    header.gamecube_magic_word = load_be32(&bytes[0x1C]);
    std::copy_n(bytes.begin() + 0x20, 64, header.title.begin());
    header.no_hashes = bytes[0x60] != 0;
    header.no_encryption = bytes[0x61] != 0;
    return header;
}

bool has_disc_magic(std::span<const std::uint8_t> head) {
    if (head.size() < 0x20) return false;
    // Either magic word is enough: the Wii word at 0x18 or the GameCube word at 0x1C.
    return load_be32(&head[0x18]) == wii_magic || load_be32(&head[0x1C]) == gamecube_magic;
}

Result<DiscHeader> read_disc_header(DiscReader& reader) {
    std::array<std::uint8_t, 0x62> bytes{};
    // A disc smaller than the header gets this message instead of a read error.
    if (reader.disc_size() < bytes.size()) return fail("the disc is too small to hold a disc header");
    if (auto read = reader.read(0, bytes); !read) return fail(read.error());
    return parse_disc_header(bytes);
}

}  // namespace palmshore::disc
