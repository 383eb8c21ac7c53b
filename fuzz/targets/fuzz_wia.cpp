// WiaReader: open an arbitrary file as WIA/RVZ, then read what its tables describe (the start of
// every raw-data and partition group, so that damaged groups, tables, compressed streams and RVZ
// packing are all reached) and what a disc check reads through a clone.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "disc/wia_compression.h"
#include "disc/wia_file.h"
#include "disc/wia_layout.h"
#include "disc/wia_reader.h"
#include "fuzz_container.h"

namespace {

std::filesystem::path write_input(const std::uint8_t* data, std::size_t size) {
    std::filesystem::path folder = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    auto path = folder / ("palmshore-fuzz-wia-" + std::to_string(getpid()) + ".rvz");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return path;
    if (size != 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
    return path;
}

std::uint32_t get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

// Mutations almost never keep the three SHA-1 values right, which would stop every input at the
// header: make them (and the file size field) match so that the tables and groups behind them are reached.
void fix_hashes(std::vector<std::uint8_t>& b) {
    using palmshore::disc::wia::sha1;
    if (b.size() < 0x48 + 0xDC) return;
    for (int i = 0; i < 8; ++i) b[0x2C + i] = static_cast<std::uint8_t>(std::uint64_t{b.size()} >> (56 - 8 * i));
    std::uint64_t partitions = (std::uint64_t{get32(b, 0xE0)} << 32) | get32(b, 0xE4);
    std::uint64_t table_size = std::uint64_t{get32(b, 0xD8)} * get32(b, 0xDC);
    if (partitions <= b.size() && table_size <= b.size() - partitions) {
        auto digest = sha1(std::span(b).subspan(partitions, table_size));
        std::copy(digest.begin(), digest.end(), b.begin() + 0xE8);
    }
    std::uint32_t h2_size = get32(b, 0x0C);
    if (h2_size <= b.size() - 0x48) {
        auto digest = sha1(std::span(b).subspan(0x48, h2_size));
        std::copy(digest.begin(), digest.end(), b.begin() + 0x10);
    }
    auto digest = sha1(std::span(b).first(0x34));
    std::copy(digest.begin(), digest.end(), b.begin() + 0x34);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace palmshore::disc;
    (void)WiaReader::probe({data, size});
    std::vector<std::uint8_t> input(data, data + size);
    fix_hashes(input);
    auto path = write_input(input.data(), input.size());
    auto reader = WiaReader::open(path);
    if (!reader) return 0;
    auto file = wia::WiaFile::open(path);
    auto layout = wia::read_layout(*file);
    if (!layout) __builtin_trap();  // open succeeded on the same bytes

    std::vector<std::uint8_t> piece(0x9000);
    DiscReader& r = **reader;
    (void)r.read(0, std::span(piece).first(0x440));
    int budget = 64;  // groups to decode per input
    for (const auto& raw : layout->raw) {
        for (std::uint64_t at = raw.begin; at < raw.end && budget-- > 0; at += layout->chunk_size) {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), raw.end - at));
            (void)r.read(at, std::span(piece).first(n));
        }
    }
    for (const auto& part : layout->partitions) {
        // The partition header lies just before the data area; find it the way a caller would.
        for (std::uint64_t p : {part.disc_begin - 0x20000, part.disc_begin - 0x8000}) {
            for (std::size_t i = 0; i < part.region_count; ++i) {
                const auto& region = part.regions[i];
                for (std::uint64_t at = region.begin; at < region.end && budget-- > 0;
                     at += layout->partition_chunk_size) {
                    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), region.end - at));
                    (void)r.read_partition_data(p, at, std::span(piece).first(n));
                }
            }
        }
    }
    auto clone = r.clone();
    if (clone) palmshore::fuzz::exercise_reader(**clone);  // the Wii layer's reads on top
    return 0;
}
