/*
 * Reads the FST in place from a borrowed span: parse() takes the node count from the root and
 * checks that the name table starts inside the bytes, node() decodes one big-endian entry, name()
 * finds and converts one name, and the totals walk nodes 1 onward.
 */
#include "disc/fst.h"

#include <algorithm>

#include <fmt/format.h>

#include "disc/byte_order.h"
#include "platform/shift_jis.h"

namespace palmshore::disc {

Result<Fst> Fst::parse(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < fst_node_size) return fail("FST root node not found");
    std::uint32_t count = load_be32(&bytes[8]);
    // The count is multiplied in 64 bits so a huge count cannot wrap, and >= demands at least one
    // name byte: a count of 3 needs more than 36 bytes.
    if (std::uint64_t{count} * fst_node_size >= bytes.size()) return fail("FST string table out of bounds");
    return Fst(bytes, count);
}

FstNode Fst::node(std::uint32_t index) const {
    const std::uint8_t* p = bytes_.data() + std::size_t{index} * fst_node_size;
    return FstNode{p[0], load_be24(p + 1), load_be32(p + 4), load_be32(p + 8)};
}

Result<std::string> Fst::name(std::uint32_t index) const {
    std::uint32_t offset = node(index).name_offset;
    // The name table starts right after the last node.
    std::span<const std::uint8_t> names = bytes_.subspan(std::size_t{node_count_} * fst_node_size);
    if (offset >= names.size()) return fail(fmt::format("FST: name offset {} past the end of the table", offset));
    auto start = names.begin() + offset;
    auto end = std::find(start, names.end(), std::uint8_t{0});
    // A name with no NUL before the table's end fails instead of reading past it.
    if (end == names.end()) return fail(fmt::format("FST: name at offset {} not null-terminated", offset));
    std::string_view raw(reinterpret_cast<const char*>(&*start), static_cast<std::size_t>(end - start));
    // ASCII reads the same in code page 932, and nearly every name is ASCII.
    if (std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(raw);
    auto text = platform::shift_jis_to_utf8(raw);
    if (text) return std::move(*text);
    // Invalid bytes get their own message; other conversion errors carry the system's message.
    if (text.error() == std::errc::illegal_byte_sequence)
        return fail(fmt::format("FST: name at offset {} not valid Shift-JIS", offset));
    return fail(fmt::format("FST: name at offset {} cannot be converted from Shift-JIS: {}", offset,
                            text.error().message()));
}

std::uint64_t Fst::data_bytes() const {
    std::uint64_t total = 0;
    for (std::uint32_t i = 1; i < node_count_; ++i)
        if (node(i).kind == 0) total += node(i).length;
    return total;
}

std::uint64_t Fst::file_count() const {
    std::uint64_t count = 0;
    for (std::uint32_t i = 1; i < node_count_; ++i)
        if (node(i).kind == 0) ++count;
    return count;
}

}  // namespace palmshore::disc
