// The file system table of a game partition (formats/wii-disc.md 5): 12-byte nodes, node 0 the
// root whose length is the node count, then a table of NUL-terminated names.
//
// parse() checks the two things every walk relies on: the root node exists, and the nodes end
// before the table does (so the name table starts inside it). Names are looked up one at a time
// and may fail on their own without making the table unusable.
//
// Names carry no encoding mark; they are read as Shift-JIS (code page 932, as Japanese
// discs write them and other disc readers decode them) and given back as UTF-8. Checks for "/" or a backslash must look at that
// text: the second byte of a double-byte character may be 0x5C ("ソ" is 83 5C).
//
// Errors of parse(): "FST root node not found", "FST string table out of bounds" (callers put
// "The disc's file table is invalid: " in front). Errors of name(): "FST: name at offset <n>
// not null-terminated", "FST: name offset <n> past the end of the table", "FST: name at offset
// <n> not valid Shift-JIS".
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "util/result.h"

namespace palmshore::disc {

inline constexpr std::size_t fst_node_size = 12;

struct FstNode {
    std::uint8_t kind;          // 0 file, 1 directory; other values are treated as files
    std::uint32_t name_offset;  // into the name table
    std::uint32_t data_offset;  // as stored: Wii file offsets are divided by 4
    std::uint32_t length;       // file size, or a directory's end index

    bool is_directory() const { return kind == 1; }
};

class Fst {
public:
    [[nodiscard]] static Result<Fst> parse(std::span<const std::uint8_t> bytes);

    std::uint32_t node_count() const { return node_count_; }
    // `index` < node_count().
    FstNode node(std::uint32_t index) const;
    [[nodiscard]] Result<std::string> name(std::uint32_t index) const;

    // Sum of the lengths and count of the file nodes 1 to node_count() - 1.
    std::uint64_t data_bytes() const;
    std::uint64_t file_count() const;

private:
    Fst(std::span<const std::uint8_t> bytes, std::uint32_t node_count) : bytes_(bytes), node_count_(node_count) {}

    std::span<const std::uint8_t> bytes_;  // borrowed: the fst.bin block outlives the table
    std::uint32_t node_count_;
};

}  // namespace palmshore::disc
