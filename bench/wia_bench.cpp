// Reading WIA and RVZ images: the launcher's reader against `wit extract` and `dolphin-tool
// convert -f iso` on the same files. The image is a Wii disc from disc_image_builder with about
// 150 MiB of files and junk in its free space, converted by the tools themselves. Our figure is
// the time to read every byte of the game partition's data (what extraction reads) and write it
// to one file; the tools write a folder tree or an ISO. Prints the best of three runs of ours and
// one run of each tool (-1: the tool cannot read that container; wit reads no RVZ).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "disc/wia_reader.h"
#include "disc_image_builder/image_plan.h"
#include "disc_image_builder/wii_image.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

int run(const std::string& command) { return std::system(command.c_str()); }

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template <typename F>
double best_of(int runs, F&& body) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        if (!body()) return -1;
        best = std::min(best, seconds_since(start));
    }
    return best;
}

// Reads the game partition's data in 1 MiB pieces, as extraction does, into one output file.
bool read_all(const fs::path& image, std::uint64_t partition, std::uint64_t data_size, const fs::path& out) {
    auto reader = palmshore::disc::WiaReader::open(image);
    if (!reader) {
        std::fprintf(stderr, "open failed: %s\n", reader.error().c_str());
        return false;
    }
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    std::vector<std::uint8_t> buffer(0x100000);
    for (std::uint64_t at = 0; at < data_size; at += buffer.size()) {
        std::size_t n = std::min<std::uint64_t>(buffer.size(), data_size - at);
        auto done = (*reader)->read_partition_data(partition, at, std::span(buffer).first(n));
        if (!done) {
            std::fprintf(stderr, "read failed: %s\n", done.error().c_str());
            return false;
        }
        file.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(n));
    }
    return static_cast<bool>(file);
}

}  // namespace

int main() {
    fs::path dir = fs::temp_directory_path() / "palmshore-wia-bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    palmshore::image_builder::ImagePlan spec;
    spec.padding = palmshore::image_builder::Padding::Junk;
    spec.files = palmshore::image_builder::generated_tree(100, 4096, 3 << 20, 11);
    auto iso = dir / "bench.iso";
    auto info = palmshore::image_builder::write_wii_image(spec, iso);
    if (!info) {
        std::fprintf(stderr, "cannot build the image: %s\n", info.error().c_str());
        return 1;
    }
    std::uint64_t data_size = info->data_size / 0x8000 * 0x7C00;
    std::printf("image: %.1f MiB, partition data %.1f MiB\n", fs::file_size(iso) / 1048576.0, data_size / 1048576.0);

    struct Container {
        const char* name;
        std::string make;
    };
    const std::string dolphin = "/usr/games/dolphin-tool";
    std::vector<Container> containers = {
        {"rvz-zstd-128k.rvz", dolphin + " convert -i " + iso.string() + " -o " + (dir / "rvz-zstd-128k.rvz").string() +
                                  " -f rvz -c zstd -l 5 -b 131072"},
        {"rvz-lzma2-2m.rvz", dolphin + " convert -i " + iso.string() + " -o " + (dir / "rvz-lzma2-2m.rvz").string() +
                                 " -f rvz -c lzma2 -l 1 -b 2097152"},
        {"wit-lzma-40m.wia", "wit copy --quiet " + iso.string() + " " + (dir / "wit-lzma-40m.wia").string() +
                                 " --wia=lzma.1@20"},
    };
    std::printf("%-20s %12s %12s %12s\n", "container", "ours (s)", "wit (s)", "dolphin (s)");
    for (const auto& c : containers) {
        fs::path file = dir / c.name;
        if (run(c.make + " > /dev/null 2>&1") != 0) {
            std::fprintf(stderr, "cannot make %s\n", c.name);
            continue;
        }
        run("cat " + file.string() + " > /dev/null");  // warm the cache for everyone
        double ours = best_of(3, [&] { return read_all(file, info->partition_offset, data_size, dir / "ours.bin"); });
        double wit = best_of(1, [&] {
            fs::remove_all(dir / "wit-out");
            return run("wit extract --quiet " + file.string() + " " + (dir / "wit-out").string() + " > /dev/null 2>&1") == 0;
        });
        double dolphin_time = best_of(1, [&] {
            fs::remove(dir / "dolphin.iso");
            return run(dolphin + " convert -i " + file.string() + " -o " + (dir / "dolphin.iso").string() +
                       " -f iso > /dev/null 2>&1") == 0;
        });
        std::printf("%-20s %12.2f %12.2f %12.2f\n", c.name, ours, wit, dolphin_time);
        std::fflush(stdout);
    }
    fs::remove_all(dir);
    return 0;
}
