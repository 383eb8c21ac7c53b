// set_dvd_root on Config.toml files from a typical game's few KiB up to 0.9 MiB (the reader
// takes at most 1 MiB): the whole step, read, parse, edit, parse again, write through a temporary file
// flushed to disk. Prints the median of five runs and the peak resident size.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "config_file/config_file.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// `tables` tables of six keys each, the paths table in the middle in the given form.
std::string config_text(int tables, const char* paths) {
    std::string text = "# Game settings\n";
    for (int i = 0; i < tables; ++i) {
        if (i == tables / 2) text += paths;
        text += fmt::format("\n# section {0}\n[section{0}]\nname = \"value {0}\"  # a comment\ncount = {0}\nratio = {0}.5\n"
                            "enabled = true\nlist = [1, 2, 3]\nwhere = {{ x = 1, y = 2 }}\n",
                            i);
    }
    return text;
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / fmt::format("config_file_bench_{}", ::getpid());
    fs::create_directories(dir);
    const fs::path config = dir / "Config.toml";
    struct Form {
        const char* name;
        const char* paths;
    };
    const Form forms[] = {
        {"value replaced", "\n[paths]\ndvd_root = 'C:\\old'\nsave_dir = 'saves'\n"},
        {"key added", "\n[paths]\nsave_dir = 'saves'\n"},
        {"inline table", "\npaths = { save_dir = 'saves', dvd_root = 'C:\\old' }\n"},
    };
    std::printf("%-16s %10s %10s %12s\n", "form", "size", "median", "throughput");
    for (int tables : {20, 2000, 6000}) {
        for (const Form& form : forms) {
            const std::string text = config_text(tables, form.paths);
            std::vector<double> runs;
            for (int run = 0; run < 5; ++run) {
                std::ofstream(config, std::ios::binary | std::ios::trunc) << text;
                const auto start = Clock::now();
                auto done = palmshore::set_dvd_root(config, R"(C:\Users\Ana\AppData\Local\PalmshoreNative\disc\RTQP4K)");
                const std::chrono::duration<double, std::milli> took = Clock::now() - start;
                if (!done) {
                    std::fprintf(stderr, "%s\n", done.error().c_str());
                    return 1;
                }
                runs.push_back(took.count());
            }
            std::sort(runs.begin(), runs.end());
            const double mib = static_cast<double>(text.size()) / (1 << 20);
            std::printf("%-16s %7.2f MiB %7.2f ms %8.1f MiB/s\n", form.name, mib, runs[2], mib / (runs[2] / 1000));
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident size: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024);
    fs::remove_all(dir);
    return 0;
}
