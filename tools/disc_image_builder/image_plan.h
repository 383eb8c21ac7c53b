// What a test image holds: identity, system files and the file tree, and how free space is
// filled. Every image built from the same spec is identical byte for byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "util/result.h"

namespace palmshore::image_builder {

// One file of the disc's tree. `path` uses "/" between folders ("maps/beach/tide.bin").
// With an empty `source` the content is generated from `seed` (see file_content.h).
struct FileSpec {
    std::string path;
    std::uint64_t size = 0;
    std::uint64_t seed = 0;
    std::filesystem::path source;
};

enum class Padding { Zero, Junk };

struct ImagePlan {
    std::string game_id = "RTQP4K";   // 6 ASCII characters
    std::string title = "Marooned Isle";  // up to 64 bytes; 64 leaves the field without a zero byte
    std::uint8_t revision = 0;
    std::uint8_t disc_number = 0;
    std::vector<FileSpec> files;      // empty: a small built-in tree (default_tree())
    Padding padding = Padding::Zero;  // unused space: zeros, or the junk of pressed discs
    std::uint32_t file_alignment = 0x40;

    // main.dol: generated from `dol_seed` with a text section of `dol_text_size` bytes, unless
    // `dol_file` names a DOL to copy.
    std::uint64_t dol_seed = 1;
    std::uint32_t dol_text_size = 0x4000;
    std::filesystem::path dol_file;

    // Wii only.
    std::uint8_t common_key_index = 0;           // 0 retail, 1 Korean
    std::uint64_t partition_offset = 0x50000;    // where the game partition starts on the disc
    bool full_size = false;                      // pad the image (sparsely) to a whole disc
    // Clusters wholly past the file data keep the hashes of their padding but hold other bytes,
    // as in a dump whose free space was overwritten after it was pressed: a container that
    // drops the hashes must keep the old ones as exceptions to rebuild the disc.
    bool stale_free_clusters = false;
};

// A few nested folders with small files and one empty file.
std::vector<FileSpec> default_tree();

// `count` files of sizes spread evenly (deterministically) over [min_size, max_size], placed in
// nested folders up to three levels deep.
std::vector<FileSpec> generated_tree(std::uint64_t count, std::uint64_t min_size, std::uint64_t max_size,
                                     std::uint64_t seed);

// Every regular file under `folder`, in name order; their bytes are copied into the image.
[[nodiscard]] Result<std::vector<FileSpec>> tree_from_folder(const std::filesystem::path& folder);

// Checks the fields a disc header can hold: "game id must be 6 ASCII characters", ...
[[nodiscard]] Status validate(const ImagePlan& spec);

}  // namespace palmshore::image_builder
