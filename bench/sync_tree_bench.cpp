// Mirroring a source package: sync_tree against `rsync -a --checksum` on the same trees.
// 20,000 small files in 200 folders, 3 of them changed; both start from the same destination
// copy with a warm cache. Prints the median of five runs of each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "util/file_ops.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

void make_tree(const fs::path& root) {
    // Seed 7 makes the same 200 × 100 = 20,000 files on every run, each of 200 to 6000 random
    // lowercase letters.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> size(200, 6000);
    for (int folder = 0; folder < 200; ++folder) {
        fs::path dir = root / ("module" + std::to_string(folder)) / "src";
        fs::create_directories(dir);
        for (int file = 0; file < 100; ++file) {
            std::string text(static_cast<std::size_t>(size(random)), '\0');
            for (auto& c : text) c = static_cast<char>('a' + random() % 26);
            write_file(dir / ("file" + std::to_string(file) + ".cpp"), text);
        }
    }
}

int run(const std::string& command) { return std::system(command.c_str()); }

// A fresh destination: the old tree (before the 3 changes), copied from the pristine copy.
void fresh_destination(const fs::path& pristine, const fs::path& destination) {
    fs::remove_all(destination);
    // cp -a keeps the modes and times, so the destination matches the old tree in its metadata as
    // well as its contents.
    run("cp -a '" + pristine.string() + "' '" + destination.string() + "'");
    // Reading every file means neither tool's time includes first reads from disk.
    run("cat $(find '" + destination.string() + "' -type f) > /dev/null");  // warm the cache
}

// Returns the element at index size / 2 after sorting, which is index 2 for the five runs here.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    const fs::path root = fs::temp_directory_path() / "palmshore-sync-bench";
    fs::remove_all(root);
    const fs::path source = root / "source", pristine = root / "pristine", destination = root / "destination";
    make_tree(source);
    // The pristine copy is made before the three edits, so it keeps the old tree.
    run("cp -a '" + source.string() + "' '" + pristine.string() + "'");
    for (const char* changed : {"module3/src/file7.cpp", "module100/src/file50.cpp", "module199/src/file99.cpp"}) {
        std::string text = "// changed\n";
        // The files hold letters only, with no whitespace, so >> reads each whole file and
        // replaces the default text; appending " changed" then makes the contents differ.
        std::ifstream(source / changed) >> text;
        write_file(source / changed, text + " changed");
    }

    std::vector<double> ours, theirs;
    for (int round = 0; round < 5; ++round) {
        // The destination is restored before each tool, so both start from the same three
        // differences.
        fresh_destination(pristine, destination);
        auto start = Clock::now();
        auto changes = palmshore::sync_tree(source, destination);
        ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        // Exactly three changes are expected; anything else prints the count or the error and ends
        // the run.
        if (!changes || *changes != 3) {
            std::fprintf(stderr, "sync_tree gave %s\n", changes ? std::to_string(*changes).c_str() : changes.error().c_str());
            return 1;
        }

        fresh_destination(pristine, destination);
        start = Clock::now();
        // The trailing slashes copy the contents of source into destination instead of nesting a
        // folder, and --checksum makes rsync compare contents rather than only size and time.
        if (run("rsync -a --checksum '" + source.string() + "/' '" + destination.string() + "/'") != 0) return 1;
        theirs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::printf("sync_tree, 20000 files, 3 changed:      %.3f s (median of 5)\n", median(ours));
    std::printf("rsync -a --checksum, same trees:        %.3f s (median of 5)\n", median(theirs));
    // A ratio above 1 means sync_tree took less time than rsync.
    std::printf("ratio rsync / sync_tree:                %.2f\n", median(theirs) / median(ours));
    fs::remove_all(root);
    return 0;
}
