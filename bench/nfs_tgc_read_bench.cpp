// Read speed of the NFS and TGC readers over images written by the disc image builder.
//   nfs_tgc_read_bench [MiB of file data, default 512]
// Prints the time to write each image and to read all of its game data back in 1 MiB pieces.
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "disc/nfs_reader.h"
#include "disc/tgc_reader.h"
#include "disc_image_builder/nfs_image.h"
#include "disc_image_builder/tgc_image.h"
#include "disc_image_builder/wii_image.h"

namespace {

namespace ib = palmshore::image_builder;
using Clock = std::chrono::steady_clock;

// Wall time since `start` on the steady clock, in seconds as a double.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Prints one row with the label padded to 34 columns, the size in MiB (bytes / 1048576) and the
// rate; for example, 512 MiB read in 2 s prints 256.0 MiB/s.
void report(const char* what, std::uint64_t bytes, double seconds) {
    fmt::print("{:<34} {:8.1f} MiB in {:6.2f} s = {:7.1f} MiB/s\n", what, bytes / 1048576.0, seconds,
               bytes / 1048576.0 / seconds);
}

}  // namespace

int main(int argc, char** argv) {
    // strtoull gives 0 for an argument with no leading digits, so such an argument asks for 0 MiB
    // rather than the default.
    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 512;
    const auto folder = std::filesystem::temp_directory_path() / "palmshore-nfs-tgc-bench";
    // The folder is emptied first, so files left by an earlier run that stopped on an error do not
    // mix into this one.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);

    ib::ImagePlan spec;
    spec.files = ib::generated_tree(64, (mib << 20) / 64, (mib << 20) / 64, 5);
    // One 1 MiB buffer serves as the piece size for both read loops; the last piece of each loop
    // is cut to what remains.
    std::vector<std::uint8_t> buffer(1 << 20);

    auto start = Clock::now();
    auto nfs = ib::write_nfs(spec, folder / "title", ib::default_nfs_key(spec));
    if (!nfs) return fmt::print(stderr, "error: {}\n", nfs.error()), 1;
    // The rate is reckoned on the planned file data (mib << 20), not on the size of the files
    // written.
    report("write NFS (builder)", mib << 20, seconds_since(start));

    auto reader = palmshore::disc::NfsReader::open(nfs->parts.front());
    if (!reader) return fmt::print(stderr, "error: {}\n", reader.error()), 1;
    std::array<std::uint8_t, 8> fields{};
    // If this read fails, the program exits with 1 and prints nothing.
    if (!(*reader)->read(spec.partition_offset + 0x2B8, fields)) return 1;
    // Bytes 4 to 7 are read as a big-endian 32-bit value and multiplied by 4; for example, 00 01
    // 00 00 gives 0x10000 << 2 = 0x40000 bytes.
    const std::uint64_t data_size = (std::uint64_t{fields[4]} << 24 | fields[5] << 16 | fields[6] << 8 | fields[7]) << 2;
    // Only 0x7C00 of every 0x8000 bytes is counted, and a trailing partial 0x8000 block is
    // dropped; for example, 0x40000 / 0x8000 = 8 blocks, times 0x7C00, gives 0x3E000 bytes.
    const std::uint64_t user = data_size / 0x8000 * 0x7C00;
    start = Clock::now();
    for (std::uint64_t at = 0; at < user; at += buffer.size()) {
        const auto n = std::min<std::uint64_t>(buffer.size(), user - at);
        // `at` counts from the start of the partition's data, not from the start of the disc.
        if (auto ok = (*reader)->read_partition_data(spec.partition_offset, at, std::span(buffer).first(n)); !ok)
            return fmt::print(stderr, "error: {}\n", ok.error()), 1;
    }
    report("NFS read_partition_data", user, seconds_since(start));

    // The same plan, and so the same generated tree, is reused for the TGC image; only the game ID
    // is set.
    spec.game_id = "GPSP4K";
    start = Clock::now();
    auto tgc = ib::write_tgc(spec, folder / "game.tgc");
    if (!tgc) return fmt::print(stderr, "error: {}\n", tgc.error()), 1;
    report("write TGC (builder)", tgc->disc_size, seconds_since(start));
    auto tgc_reader = palmshore::disc::TgcReader::open(folder / "game.tgc");
    if (!tgc_reader) return fmt::print(stderr, "error: {}\n", tgc_reader.error()), 1;
    start = Clock::now();
    // Unlike the NFS loop, this one reads the whole image from offset 0, so the row's size is
    // tgc->disc_size.
    for (std::uint64_t at = 0; at < tgc->disc_size; at += buffer.size()) {
        const auto n = std::min<std::uint64_t>(buffer.size(), tgc->disc_size - at);
        if (auto ok = (*tgc_reader)->read(at, std::span(buffer).first(n)); !ok)
            return fmt::print(stderr, "error: {}\n", ok.error()), 1;
    }
    report("TGC read", tgc->disc_size, seconds_since(start));
    // This line is reached only when every step succeeded; the error returns leave the folder in
    // place until the next run clears it.
    std::filesystem::remove_all(folder);
    return 0;
}
