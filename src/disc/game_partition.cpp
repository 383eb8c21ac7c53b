/*
 * Opens a disc image and reaches its game partition, each step needing the one before: reader,
 * header, Wii check, partition offset, partition, system files, then the H3 table against the TMD.
 * Each failure is wrapped in a prefix naming its step.
 */
#include "disc/game_partition.h"

#include "disc/disc_image.h"
#include "disc/hash_tree.h"
#include "disc/wii_partition_table.h"

namespace palmshore::disc {

Result<OpenedImage> open_image(const std::filesystem::path& image) {
    auto reader = open_disc_image(image);
    if (!reader) return fail("Cannot read the disc image: " + reader.error());
    auto header = read_disc_header(**reader);
    if (!header) return fail("Cannot read the disc image: " + header.error());
    // The reader is moved into the result; the header is copied.
    return OpenedImage{std::move(*reader), *header};
}

Result<GamePartition> open_game_partition(OpenedImage& image, bool check, unsigned hash_threads) {
    // Refused before any partition table is read.
    if (!image.header.is_wii()) return fail("Cannot open the game partition: the image is not a Wii disc");
    auto offset = find_game_partition(*image.reader);
    if (!offset) return fail("Cannot open the game partition: " + offset.error());
    auto partition = WiiPartition::open(*image.reader, image.header, *offset);
    if (!partition) return fail("Cannot open the game partition: " + partition.error());
    // Reads through image.reader as well as through the partition.
    auto files = read_partition_files(*partition, *image.reader, check, hash_threads);
    if (!files) return fail("Cannot read the game partition: " + files.error());
    // 96 KiB hashed once: a damaged root would make every later check meaningless.
    if (partition->has_hashes() && files->tmd && files->h3)
        if (auto sound = check_h3_table(*files->tmd, *files->h3); !sound)
            return fail("Cannot read the disc image: " + sound.error());
    return GamePartition{std::move(*partition), std::move(*files)};
}

}  // namespace palmshore::disc
