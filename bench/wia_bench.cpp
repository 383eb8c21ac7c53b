// Reading and extracting WIA and RVZ images against `wit extract` and `dolphin-tool convert -f
// iso` on the same files.
//
// Reading: a Wii disc from disc_image_builder with about 150 MiB of files and junk in its
// free space, converted by the tools themselves. Our figure is the time to read every byte of
// the game partition's data (what extraction reads) and write it to one file; the tools write a
// folder tree or an ISO. Best of three runs of ours, one run of each tool (-1: the tool cannot
// read that container; wit reads no RVZ).
//
// Extraction on every core: a disc of mixed game-like data (random, text and table-like
// blocks; about 600 MB, or the MiB given as the first argument) stored as LZMA WIA by wit (its
// 40 MiB chunks) and by dolphin-tool (2 MiB chunks). `PalmshoreLauncher extract` and `wit
// extract` each run under /usr/bin/time; the figures are its wall and user+sys seconds and
// wall ÷ (user+sys ÷ cores): 1.00 means every core was busy all the time. The load average is
// printed before each run, since other work on the machine takes cores away.
//
// Dictionary (`wia_bench 0 dictionary`): the crafted WIA of disc_image_builder's lzma-wia kind
// (one 1.5 GiB LZMA2 group, partition table pointing 1.25 GiB into it), declaring a 4 GiB
// dictionary (refused) and 64 MiB (the most writers use: read up to the partition). Peak resident
// memory and wall time of `check-disc` and `extract` on each, measured by /usr/bin/time.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "disc/wia_reader.h"
#include "disc_image_builder/image_plan.h"
#include "disc_image_builder/lzma_wia.h"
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

std::string load_average() {
    std::ifstream file("/proc/loadavg");
    std::string one, five;
    file >> one >> five;
    return one + " " + five;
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

int reading(const fs::path& dir) {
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
    std::printf("reading: image %.1f MiB, partition data %.1f MiB\n", fs::file_size(iso) / 1048576.0,
                data_size / 1048576.0);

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
    int status = 0;
    for (const auto& c : containers) {
        fs::path file = dir / c.name;
        if (run(c.make + " > /dev/null 2>&1") != 0) {
            std::fprintf(stderr, "cannot make %s\n", c.name);
            status = 1;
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
        if (ours < 0 || wit < 0 || dolphin_time < 0) {
            std::fprintf(stderr, "%s: a reader failed, so its figure (-1) is no time\n", c.name);
            status = 1;
        }
        fs::remove(file);
    }
    fs::remove(iso);
    fs::remove(dir / "ours.bin");
    fs::remove(dir / "dolphin.iso");
    fs::remove_all(dir / "wit-out");
    return status;
}

// Files of 1 to 9 MiB made of 256 KiB blocks: random bytes (already compressed data), text from
// a word list, and records of counters and floats, in the proportions 35/40/25.
std::uint64_t write_mixed_tree(const fs::path& root, std::uint64_t target) {
    std::mt19937_64 random(7);
    std::vector<std::string> words;
    for (int i = 0; i < 3000; ++i) {
        std::string word;
        for (std::uint64_t n = 2 + random() % 8; n > 0; --n) word += static_cast<char>('a' + random() % 26);
        words.push_back(word);
    }
    constexpr std::size_t block = 256 * 1024;
    std::string bytes(block, '\0');
    std::uint64_t total = 0;
    for (int index = 0; total < target; ++index) {
        fs::path folder = root / ("area" + std::to_string(index % 6));
        fs::create_directories(folder);
        std::ofstream out(folder / ("file" + std::to_string(index) + ".bin"), std::ios::binary);
        std::uint64_t size = (1 + random() % 9) << 20;
        for (std::uint64_t left = size; left > 0; left -= block) {
            std::uint64_t kind = random() % 100;
            if (kind < 35) {
                for (auto& c : bytes) c = static_cast<char>(random());
            } else if (kind < 75) {
                std::size_t at = 0;
                while (at < block) {
                    const std::string& word = words[random() % words.size()];
                    std::size_t n = std::min(word.size(), block - at);
                    bytes.replace(at, n, word, 0, n);
                    at += n;
                    if (at < block) bytes[at++] = random() % 9 == 0 ? '\n' : ' ';
                }
            } else {
                for (std::size_t at = 0; at + 16 <= block; at += 16) {
                    std::uint32_t record[4] = {static_cast<std::uint32_t>(at / 16), static_cast<std::uint32_t>(index),
                                               static_cast<std::uint32_t>(random() % 1000), 0x3F800000u};
                    std::memcpy(bytes.data() + at, record, sizeof record);
                }
            }
            out.write(bytes.data(), block);
        }
        total += size;
    }
    return total;
}

struct Timed {
    double wall = -1, cpu = -1;
};

// Runs a command under /usr/bin/time and reads back its wall and user+sys seconds.
Timed timed(const std::string& command, const fs::path& figures) {
    if (run("/usr/bin/time -f '%e %U %S' -o '" + figures.string() + "' " + command + " > /dev/null 2>&1") != 0)
        return {};
    std::ifstream file(figures);
    double wall = 0, user = 0, sys = 0;
    file >> wall >> user >> sys;
    return {wall, user + sys};
}

int extraction(const fs::path& dir, std::uint64_t target_mib) {
    std::uint64_t bytes = write_mixed_tree(dir / "tree", target_mib << 20);
    palmshore::image_builder::ImagePlan spec;
    spec.padding = palmshore::image_builder::Padding::Junk;
    auto tree = palmshore::image_builder::tree_from_folder(dir / "tree");
    if (!tree) {
        std::fprintf(stderr, "%s\n", tree.error().c_str());
        return 1;
    }
    spec.files = std::move(*tree);
    auto iso = dir / "mixed.iso";
    if (auto info = palmshore::image_builder::write_wii_image(spec, iso); !info) {
        std::fprintf(stderr, "cannot build the image: %s\n", info.error().c_str());
        return 1;
    }
    fs::remove_all(dir / "tree");
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("\nextraction: %.0f MB of files, %u cores; figures in seconds\n", bytes / 1e6, cores);
    std::printf("%-22s %-12s %8s %9s %10s   %8s %9s %10s\n", "container", "load avg", "ours", "user+sys",
                "wall÷cpu/n", "wit", "user+sys", "wall÷cpu/n");
    struct Container {
        const char* name;
        std::string make;
    };
    std::vector<Container> containers = {
        {"wit-lzma-40m.wia", "wit copy --quiet " + iso.string() + " " + (dir / "wit-lzma-40m.wia").string() +
                                 " --wia=lzma.1@20"},
        {"dolphin-lzma-2m.wia", "/usr/games/dolphin-tool convert -i " + iso.string() + " -o " +
                                    (dir / "dolphin-lzma-2m.wia").string() + " -f wia -c lzma -l 1 -b 2097152"},
    };
    int status = 0;
    for (const auto& c : containers) {
        fs::path file = dir / c.name;
        if (run(c.make + " > /dev/null 2>&1") != 0) {
            std::fprintf(stderr, "cannot make %s\n", c.name);
            status = 1;
            continue;
        }
        run("cat '" + file.string() + "' > /dev/null");
        std::string load = load_average();
        fs::remove_all(dir / "ours");
        Timed ours = timed(std::string("'") + PALMSHORE_LAUNCHER + "' extract '" + file.string() + "' '" +
                               (dir / "ours").string() + "'",
                           dir / "time.txt");
        fs::remove_all(dir / "ours");
        fs::remove_all(dir / "wit");
        Timed wit = timed("wit extract --quiet '" + file.string() + "' '" + (dir / "wit").string() + "'",
                          dir / "time.txt");
        fs::remove_all(dir / "wit");
        auto ratio = [&](const Timed& t) { return t.cpu > 0 ? t.wall / (t.cpu / cores) : -1; };
        std::printf("%-22s %-12s %8.2f %9.2f %10.2f   %8.2f %9.2f %10.2f\n", c.name, load.c_str(), ours.wall,
                    ours.cpu, ratio(ours), wit.wall, wit.cpu, ratio(wit));
        std::fflush(stdout);
        if (ours.wall < 0 || wit.wall < 0) {
            std::fprintf(stderr, "%s: an extraction failed, so its figure (-1) is no time\n", c.name);
            status = 1;
        }
        fs::remove(file);
    }
    return status;
}

int dictionary(const fs::path& dir) {
    std::printf("\ncrafted LZMA2 WIA, one 1.5 GiB group: peak memory of the launcher (limit 200 MB)\n");
    for (std::uint8_t property : {std::uint8_t{40}, std::uint8_t{28}}) {
        const fs::path file = dir / ("dictionary-" + std::to_string(property) + ".wia");
        auto start = Clock::now();
        if (auto made = palmshore::image_builder::write_lzma_wia({property}, file); !made) {
            std::fprintf(stderr, "cannot build the file: %s\n", made.error().c_str());
            return 1;
        }
        std::printf("property %u: %llu bytes, built in %.1f s\n", property,
                    static_cast<unsigned long long>(fs::file_size(file)), seconds_since(start));
        for (const char* command : {"check-disc", "extract"}) {
            fs::remove_all(dir / "out");
            std::string line = std::string("'") + PALMSHORE_LAUNCHER + "' " + command + " '" + file.string() + "'";
            if (std::string(command) == "extract") line += " '" + (dir / "out").string() + "'";
            // The launcher fails on this file either way; only its memory and time count here.
            run("/usr/bin/time -f '%M %e' -o '" + (dir / "time.txt").string() + "' " + line + " > '" +
                (dir / "err.txt").string() + "' 2>&1");
            std::ifstream figures(dir / "time.txt");
            std::string first;
            std::getline(figures, first);
            if (first.starts_with("Command exited")) std::getline(figures, first);
            double kib = 0, wall = 0;
            std::sscanf(first.c_str(), "%lf %lf", &kib, &wall);
            std::ifstream err(dir / "err.txt");
            std::string said;
            std::getline(err, said);
            std::printf("  %-10s peak %6.1f MB in %6.2f s: %s\n", command, kib * 1024 / 1e6, wall, said.c_str());
            std::fflush(stdout);
        }
        fs::remove(file);
    }
    fs::remove_all(dir / "out");
    return 0;
}

}  // namespace

// wia_bench [MIB [extract|dictionary]]: MIB of files for the extraction disc (0: no extraction),
// and with "extract" the extraction alone, with "dictionary" the crafted dictionary file alone.
int main(int argc, char** argv) {
    std::uint64_t extract_mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 600;
    bool extraction_only = argc > 2 && std::string(argv[2]) == "extract";
    bool dictionary_only = argc > 2 && std::string(argv[2]) == "dictionary";
    fs::path dir = fs::temp_directory_path() / ("palmshore-wia-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (dictionary_only) {
        int status = dictionary(dir);
        fs::remove_all(dir);
        return status;
    }
    int status = extraction_only ? 0 : reading(dir);
    if (status == 0 && extract_mib > 0) status = extraction(dir, extract_mib);
    fs::remove_all(dir);
    return status;
}
