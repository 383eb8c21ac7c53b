// NfsReader: the input is hif_000000.nfs of a title folder whose code/htk.bin holds a fixed
// key, so seeds written with that key (corpus/nfs) get past the key check into block
// decryption, partition data and the disc behind them. The header parser is fed directly too.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>

#include "disc/nfs_header.h"
#include "disc/nfs_reader.h"
#include "fuzz_container.h"
#include "fuzz_input_file.h"

namespace {

// The key the seeds were written with: disc_image_builder nfs --nfs-key 000102030405060708090a0b0c0d0e0f
constexpr std::uint8_t fuzz_key[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

std::filesystem::path title_folder() {
    static const std::filesystem::path folder = [] {
        auto path = palmshore::fuzz::input_file("-nfs");
        std::filesystem::create_directories(path / "content");
        std::filesystem::create_directories(path / "code");
        std::ofstream(path / "code" / "htk.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(fuzz_key), sizeof fuzz_key);
        return path;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace palmshore::disc;
    const std::span<const std::uint8_t> input(data, size);
    (void)NfsReader::probe(input.first(std::min<std::size_t>(size, nfs_header_size)));
    if (auto header = parse_nfs_header(input)) {
        for (std::uint64_t block : {0ull, 1ull, 8ull, 0xFFFFFFFFull, 0x1FFFFFFFEull})
            (void)nfs_physical_block(*header, block);
    }

    const auto part = title_folder() / "content" / "hif_000000.nfs";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto reader = NfsReader::open(part);
    if (!reader) return 0;
    std::uint8_t piece[0x200];
    const std::uint64_t end = (*reader)->disc_size();
    if (end >= sizeof piece) (void)(*reader)->read(end - sizeof piece, piece);
    for (std::uint64_t partition : {0x50000ull, 0xF800000ull})
        (void)(*reader)->read_partition_data(partition, 0x7B00, piece);
    palmshore::fuzz::exercise_reader(**reader);
    return 0;
}
