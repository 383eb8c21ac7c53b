// Disc images for the disc tests, built once per test program in one shared temporary folder:
// images from the test-image builder, the same discs in other containers (made by wit and
// dolphin-tool, the real tools), and hand-made images whose file table a test controls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace palmshore::testing {

// The folder that holds every built image; removed when the program ends.
const std::filesystem::path& image_folder();

// A Wii disc "RTQP4K" whose main.dol is the fixture known_main.dol (its digest is the one the
// known-disc launcher compiles in), with nested folders, an empty file and a 3 MiB file.
const std::filesystem::path& known_wii_iso();
// The same tree as another game: "RZZE01", "Other Game", revision 2.
const std::filesystem::path& other_wii_iso();
// "RTQP4K" with a generated main.dol, so its digest matches no table.
const std::filesystem::path& modified_wii_iso();
const std::filesystem::path& gamecube_iso();

// `iso` converted by `wit copy` ("wbfs", "ciso", "gcz", "wia") or by dolphin-tool
// ("dolphin-gcz", "dolphin-wia", "dolphin-rvz").
std::filesystem::path in_container(const std::filesystem::path& iso, std::string_view kind);

// wit, found on PATH as a user's shell would find it.
std::string wit_program();

// Runs `program` with `arguments`, failing the test when it exits with non-zero.
void run_tool(const std::string& program, const std::vector<std::string>& arguments);

// Hand-made Wii images: disc flags 0x60/0x61 say "no hashes, no encryption", so the partition
// data is a plain stream and the file table can hold anything a test needs.
struct FlatEntry {
    std::uint8_t kind;     // 0 file, 1 directory
    std::string name;      // raw bytes of the name
    std::uint32_t length;  // file size, or a directory's end index
};

// Node 0 (the root, counting every entry) comes first; names are NUL-terminated.
std::vector<std::uint8_t> build_fst(const std::vector<FlatEntry>& entries);

// Writes the image; file data is the byte pattern flat_file_byte(node, position). `fst`
// replaces the table that `entries` would give when it is not empty.
void write_flat_image(const std::filesystem::path& path, const std::vector<FlatEntry>& entries,
                      std::vector<std::uint8_t> fst = {});

std::uint8_t flat_file_byte(std::uint32_t node, std::uint64_t position);

// Every regular file under `folder` as relative path -> SHA-256, for comparing trees.
std::vector<std::pair<std::string, std::string>> tree_digest(const std::filesystem::path& folder);

}  // namespace palmshore::testing
