/*
 * Reads a DOL file whole (at most 64 MiB) and parses its big-endian header into text and data
 * section lists. Empty sections are dropped, and any section that overlaps the header or runs past
 * the end of the file is rejected. The entry point is recorded, and code_at then finds the text
 * section holding a load address.
 */
#include "dol_file.h"

#include "fixture_io.h"

namespace fixture {

namespace {

constexpr std::size_t header_size = 0x100;
// Real DOLs are a few MiB; the bound keeps a wrong path from being read whole.
constexpr std::size_t size_limit = 64u << 20;

std::uint32_t be32(const std::string& bytes, std::size_t at) {
    // Each byte is widened through unsigned char so values above 0x7F do not sign-extend.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

}  // namespace

std::optional<DolSection> DolFile::code_at(std::uint32_t address) const {
    for (const DolSection& section : text)
        if (address >= section.address && address - section.address < section.size) return section;
    return std::nullopt;
}

DolFile read_dol(const std::filesystem::path& path) {
    DolFile dol;
    dol.bytes = read_file(path, size_limit);
    if (dol.bytes.size() < header_size) throw Failure(1, path.string() + " is not a DOL file (too short)");
    const auto read_sections = [&](std::size_t first, std::size_t count, std::vector<DolSection>& into) {
        for (std::size_t i = first; i < first + count; ++i) {
            // The header holds three parallel tables of 18 words: file offsets at 0, load
            // addresses at 0x48 and sizes at 0x90. Slots 0 to 6 are text and slots 7 to 17 are
            // data.
            DolSection section{be32(dol.bytes, 4 * i), be32(dol.bytes, 0x48 + 4 * i), be32(dol.bytes, 0x90 + 4 * i)};
            if (section.size == 0) continue;
            // The sum is widened to 64 bits so an offset near 4 GiB cannot wrap around and slip
            // past the check.
            if (section.offset < header_size || std::uint64_t{section.offset} + section.size > dol.bytes.size())
                throw Failure(1, path.string() + " is not a DOL file (a section lies outside the file)");
            into.push_back(section);
        }
    };
    read_sections(0, 7, dol.text);
    read_sections(7, 11, dol.data);
    dol.entry = be32(dol.bytes, 0xE0);
    if (dol.text.empty()) throw Failure(1, path.string() + " is not a DOL file (no code)");
    return dol;
}

}  // namespace fixture
