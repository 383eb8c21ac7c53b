// Test images for the WIA/RVZ reader, made with the real tools: a small Wii image composed by
// wit (the encrypted partition decrypted here for comparison), and a GameCube image written here
// whose free space holds real junk data, so that RVZ stores seeds for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace palmshore::disc::testing {

using Bytes = std::vector<std::uint8_t>;

struct WiiImage {
    std::filesystem::path iso;       // cut after the partition (wit's is a few hundred MiB, sparse)
    Bytes raw;                       // the ISO's bytes up to the partition's data area
    std::uint64_t partition = 0;     // disc offset of the game partition
    std::uint64_t data_begin = 0;    // disc offset of its data area
    std::uint64_t disc_size = 0;
    Bytes decrypted;                 // the partition's user data, 0x7C00 bytes per cluster
    std::vector<bool> used_cluster;  // false where the ISO holds raw zeros (wit scrubs those)
};

// Composes a Wii image with wit from a folder of system files and a few files of random,
// textual and zero data, then reads it back.
WiiImage make_wii_image(const std::filesystem::path& folder);

// Reads a Wii image with one partition, cut after the partition's data area, and decrypts it.
WiiImage load_wii_image(const std::filesystem::path& iso);

struct GameCubeImage {
    std::filesystem::path iso;
    Bytes bytes;
};

// An 8 MiB GameCube image (game id GTST) with a DOL, a file table, three files and junk data in
// every unused byte after the header area.
GameCubeImage make_gamecube_image(const std::filesystem::path& folder);

// Runs a tool; throws with its output when it fails.
void run_tool(const std::filesystem::path& program, const std::vector<std::string>& arguments);

inline const std::filesystem::path dolphin_tool = "/usr/games/dolphin-tool";
inline const std::filesystem::path wit_tool = "/usr/bin/wit";

Bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const Bytes& bytes);

}  // namespace palmshore::disc::testing
