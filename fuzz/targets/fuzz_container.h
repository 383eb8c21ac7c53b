// What every container target does with a reader it could open: the ISO view is read at the
// places a check reads (header, partition table, game partition, system files, FST walk, the
// first bytes of every file), so damage anywhere behind the container is reached too. The reads
// are checked against the partition's hash tree as an extraction checks them (rebuilt from the
// exception lists for WIA and RVZ), and the H3 table against the TMD.
#pragma once

#include <memory>

#include "disc/disc_reader.h"
#include "disc/disc_header.h"
#include "disc/file_stream.h"
#include "disc/fst.h"
#include "disc/hash_tree.h"
#include "disc/partition_files.h"
#include "disc/wii_partition.h"
#include "disc/wii_partition_table.h"

namespace palmshore::fuzz {

inline void exercise_reader(disc::DiscReader& reader) {
    auto header = disc::read_disc_header(reader);
    if (!header || !header->is_wii()) return;
    auto offset = disc::find_game_partition(reader);
    if (!offset) return;
    auto partition = disc::WiiPartition::open(reader, *header, *offset);
    if (!partition) return;
    auto files = disc::read_partition_files(*partition, reader, true);
    if (!files) return;
    if (files->tmd && files->h3) (void)disc::check_h3_table(*files->tmd, *files->h3);
    auto fst = disc::Fst::parse(files->fst);
    if (!fst) return;
    std::uint8_t piece[256];
    for (std::uint32_t i = 1; i < fst->node_count() && i < 4096; ++i) {
        (void)fst->name(i);
        disc::FstNode node = fst->node(i);
        if (node.is_directory()) continue;
        auto stream = disc::FileStream::open(*partition, node);
        if (stream) (void)stream->read(piece);
        (void)partition->take_damage();
    }
}

}  // namespace palmshore::fuzz
