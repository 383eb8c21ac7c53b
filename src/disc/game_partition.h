// The steps that both the check and the extraction take to reach a disc's game: open the image
// and read its header, then open the first data partition and read its system files. Each step
// fails with its own message form, shared by both callers:
//
//   open_image            "Cannot read the disc image: {}"
//   open_game_partition   "Cannot open the game partition: {}" while opening the partition,
//                         "Cannot read the game partition: {}" while reading its system files,
//                         "Cannot read the disc image: the partition's hash table does not
//                         match its TMD" when the root of its hash tree is not the TMD's
#pragma once

#include <filesystem>
#include <memory>

#include "disc/disc_header.h"
#include "disc/disc_reader.h"
#include "disc/partition_files.h"
#include "disc/wii_partition.h"

namespace palmshore::disc {

struct OpenedImage {
    std::unique_ptr<DiscReader> reader;
    DiscHeader header;
};

struct GamePartition {
    WiiPartition partition;
    PartitionFiles files;
};

[[nodiscard]] Result<OpenedImage> open_image(const std::filesystem::path& image);

// The partition borrows image.reader. With `check`, its reads are checked against its hash tree
// from the system files on (read_partition_files), by `hash_threads` workers (0: the default).
[[nodiscard]] Result<GamePartition> open_game_partition(OpenedImage& image, bool check = false,
                                                        unsigned hash_threads = 0);

}  // namespace palmshore::disc
