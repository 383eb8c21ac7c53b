// A 500 MB download from a server on 127.0.0.1: download_verified (resumable download, size and
// SHA-256 check, rename into place) against `curl -o` of the same file followed by `sha256sum`,
// in the same run. Prints the best of three runs of each and the peak memory of this process.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "download/download.h"
#include "support/http_server.h"
#include "util/sha256.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Counted in decimal megabytes, so MB/s below divides by 1e6; 500 000 000 bytes is 476 full 1 MiB
// pieces and a short last one.
constexpr std::uint64_t file_size = 500ull * 1000 * 1000;

// On Linux, ru_maxrss is the peak resident size so far, in KiB. It never falls, so the two
// readings in main bound what the runs added.
long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Writes the test file in 1 MiB pieces and returns its digest.
std::string make_file(const fs::path& path) {
    std::ofstream file(path, std::ios::binary);
    // The fixed seed writes the same bytes, and so the same digest, on every run.
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> piece(1 << 17);
    palmshore::Sha256 hash;
    for (std::uint64_t written = 0; written < file_size;) {
        for (auto& word : piece) word = random();
        // The last piece is cut to what remains: after 476 full pieces (499 122 176 bytes), length
        // becomes 877 824.
        std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size() * 8, file_size - written));
        file.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(length));
        // Hashing each piece as it is written gives the SHA-256 without reading the file back.
        hash.update(std::span<const char>(reinterpret_cast<const char*>(piece.data()), length));
        written += length;
    }
    return hash.finish_hex();
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main() {
    const fs::path root = fs::temp_directory_path() / "palmshore-download-bench";
    fs::remove_all(root);
    fs::create_directories(root);
    const std::string digest = make_file(root / "served.bin");

    palmshore::testing::HttpServer server;
    server.serve_file("/big.bin", root / "served.bin");
    // download_verified checks the received bytes against the exact size and digest given here.
    palmshore::Entry entry{.name = "big", .url = server.url("/big.bin"), .size = file_size, .sha256 = digest};
    palmshore::CancelFlag cancel{false};

    // Read after make_file, so that memory used while writing the file already counts in the
    // before figure.
    const long rss_before = peak_rss_kib();
    // Both start far above any real time, so the first round replaces them; after that, each keeps
    // the fastest of the three rounds.
    double ours = 1e9, theirs = 1e9;
    for (int run = 0; run < 3; ++run) {
        // Removing the target each round makes every run a full download, not a resume of a
        // finished file.
        fs::remove(root / "ours.archive");
        auto start = Clock::now();
        auto done = palmshore::download_verified(entry, root / "ours.archive", cancel, {});
        double took = seconds_since(start);
        if (!done) {
            std::fprintf(stderr, "download failed: %s\n", done.error().c_str());
            fs::remove_all(root);
            return 1;
        }
        ours = std::min(ours, took);

        fs::remove(root / "curl.bin");
        start = Clock::now();
        // With &&, sha256sum runs only when curl succeeded, and a failure of either makes
        // std::system's status nonzero.
        std::string command = "curl -sS -o '" + (root / "curl.bin").string() + "' '" + entry.url + "' && sha256sum '" +
                              (root / "curl.bin").string() + "' > /dev/null";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "curl or sha256sum failed\n");
            fs::remove_all(root);
            return 1;
        }
        theirs = std::min(theirs, seconds_since(start));
    }
    const long rss_after = peak_rss_kib();
    const double megabytes = static_cast<double>(file_size) / 1e6;
    std::printf("download of %.0f MB from 127.0.0.1, best of 3\n", megabytes);
    std::printf("  download_verified:        %6.2f s  %7.1f MB/s\n", ours, megabytes / ours);
    std::printf("  curl -o + sha256sum:      %6.2f s  %7.1f MB/s\n", theirs, megabytes / theirs);
    std::printf("  peak memory of this process: %ld KiB before, %ld KiB after (includes the server)\n", rss_before,
                rss_after);
    fs::remove_all(root);
    return 0;
}
