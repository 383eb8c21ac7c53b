// Unpacking a large ZIP and a large .tar.gz: unpack_pinned (staging folder, pin file, move into
// place) against `bsdtar -xf` of the same archives. The archives are made by the system's zip and
// tar from one tree of about 300 MB in 2,000 files, half compressible text, half random bytes,
// plus a ZIP holding one 256 MB file (stored entries and long deflate streams take other paths
// through the reader). Prints the best of three runs of each, in wall and in user+sys seconds
// (the latter holds up when other work shares the machine), and ours ÷ bsdtar (below 1: faster).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "download/unpack.h"
#include "util/file_ops.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

int run(const std::string& command) { return std::system(command.c_str()); }

std::uint64_t make_tree(const fs::path& root) {
    std::mt19937 random(3);
    std::uint64_t total = 0;
    for (int folder = 0; folder < 40; ++folder) {
        fs::path dir = root / "pkg-1.0" / ("dir" + std::to_string(folder));
        fs::create_directories(dir);
        for (int file = 0; file < 50; ++file) {
            std::string bytes(150000, '\0');
            if (file % 2 == 0) {
                for (auto& c : bytes) c = static_cast<char>(random());
            } else {
                for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = "int value = 42; // text\n"[i % 24];
            }
            std::ofstream(dir / ("f" + std::to_string(file) + ".bin"), std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            total += bytes.size();
        }
    }
    return total;
}

// One large file, a compressible half and a random half, zipped alone.
void make_single(const fs::path& root) {
    fs::create_directories(root / "single");
    std::mt19937 random(5);
    std::ofstream out(root / "single" / "large.bin", std::ios::binary);
    std::string block(1 << 20, '\0');
    for (int i = 0; i < 256; ++i) {
        if (i % 2 == 0) {
            for (auto& c : block) c = static_cast<char>(random());
        } else {
            for (std::size_t j = 0; j < block.size(); ++j) block[j] = "int value = 42; // text\n"[j % 24];
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// User+sys seconds used so far by this process, or by its finished children.
double cpu_seconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main() {
    const fs::path root = fs::temp_directory_path() / "palmshore-unpack-bench";
    fs::remove_all(root);
    const std::uint64_t bytes = make_tree(root / "tree");
    const std::string tree = (root / "tree").string();
    make_single(root);
    if (run("cd '" + tree + "' && zip -q -r '" + (root / "big.zip").string() + "' pkg-1.0") != 0 ||
        run("tar -C '" + tree + "' -czf '" + (root / "big.tar.gz").string() + "' pkg-1.0") != 0 ||
        run("cd '" + (root / "single").string() + "' && zip -q '" + (root / "one-file.zip").string() + "' large.bin") != 0) {
        std::fprintf(stderr, "zip or tar failed\n");
        fs::remove_all(root);
        return 1;
    }
    std::ifstream loadavg("/proc/loadavg");
    std::string load;
    std::getline(loadavg, load);
    std::printf("load average: %s\n", load.c_str());
    std::printf("unpacking %.0f MB in 2000 files (and 268 MB in one file), best of 3\n", static_cast<double>(bytes) / 1e6);
    palmshore::CancelFlag cancel{false};
    palmshore::Entry entry{.name = "big", .sha256 = std::string(64, 'a'), .strip = true};
    for (const char* name : {"big.zip", "big.tar.gz", "one-file.zip"}) {
        const fs::path archive = root / name;
        double ours = 1e9, theirs = 1e9, ours_cpu = 1e9, theirs_cpu = 1e9;
        for (int attempt = 0; attempt < 3; ++attempt) {
            fs::remove_all(root / "ours");
            double cpu = cpu_seconds(RUSAGE_SELF);
            auto start = Clock::now();
            auto done = palmshore::unpack_pinned(entry, archive, root / "ours", cancel);
            if (!done) {
                std::fprintf(stderr, "unpack failed: %s\n", done.error().c_str());
                fs::remove_all(root);
                return 1;
            }
            ours = std::min(ours, seconds_since(start));
            ours_cpu = std::min(ours_cpu, cpu_seconds(RUSAGE_SELF) - cpu);

            fs::remove_all(root / "bsdtar");
            fs::create_directories(root / "bsdtar");
            cpu = cpu_seconds(RUSAGE_CHILDREN);
            start = Clock::now();
            if (run("bsdtar -xf '" + archive.string() + "' -C '" + (root / "bsdtar").string() + "'") != 0) {
                std::fprintf(stderr, "bsdtar failed\n");
                fs::remove_all(root);
                return 1;
            }
            theirs = std::min(theirs, seconds_since(start));
            theirs_cpu = std::min(theirs_cpu, cpu_seconds(RUSAGE_CHILDREN) - cpu);
        }
        std::printf("  %-12s (%5.0f MB)  unpack_pinned %6.2f s (cpu %5.2f)   bsdtar -xf %6.2f s (cpu %5.2f)   "
                    "ratio %.2f (cpu %.2f)\n",
                    name, static_cast<double>(fs::file_size(archive)) / 1e6, ours, ours_cpu, theirs, theirs_cpu,
                    ours / theirs, ours_cpu / theirs_cpu);
        std::fflush(stdout);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("  peak memory of this process: %ld KiB\n", usage.ru_maxrss);
    fs::remove_all(root);
    return 0;
}
