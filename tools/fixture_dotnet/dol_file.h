// The parts of a GameCube/Wii DOL executable the test translator reads: its sections (file
// offset, load address, size; big-endian header of 0x100 bytes) and the bytes behind them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fixture {

struct DolSection {
    std::uint32_t offset = 0;
    std::uint32_t address = 0;
    std::uint32_t size = 0;
};

struct DolFile {
    std::string bytes;
    std::vector<DolSection> text;  // the non-empty ones
    std::vector<DolSection> data;
    std::uint32_t entry = 0;

    // The text section holding `address`.
    std::optional<DolSection> code_at(std::uint32_t address) const;
};

// Fails (exit code 1) when the file cannot be read or is not a DOL.
DolFile read_dol(const std::filesystem::path& path);

}  // namespace fixture
