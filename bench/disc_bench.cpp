// Disc check and extraction speed on a large Wii image written by the disc image builder.
//   disc_bench [MiB of file data, default 1600] [folder, default the system's temporary folder] [iso] [keep]
// ("iso": the plain image alone, without the WIA and RVZ copies; "keep": the images stay in
// FOLDER/palmshore-disc-bench, big.iso, big.wia, big.rvz and big.gcz, for measuring the launcher's
// own `extract` on them)
// Prints the check time, extraction throughput against `cp` of the image file in the same run
// (the extraction reads, decrypts and writes; cp only copies), the extraction without the check
// against the disc's hash tree beside the one with it, the bound that two cores set for the
// checked extraction ((CPU time of the unchecked one + SHA-1 of the data on one core) / 2), the
// extraction then sync against cp then sync, the check's extra wall time with 1, 2 and 4 hash
// workers, and for WIA, RVZ and GCZ copies of the disc, the checked extraction against the ISO's
// and against `wit extract` and `dolphin-tool convert` to ISO, and the peak memory of one checked
// extraction of each, alone in a child process.
#include <fmt/format.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "disc/check_disc.h"
#include "disc/extract.h"
#include "disc/hash_tree.h"
#include "disc_image_builder/wii_image.h"
#include "util/format_size.h"
#include "util/path_text.h"

namespace {

namespace fs = std::filesystem;
namespace ib = palmshore::image_builder;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double mib_per_s(std::uint64_t bytes, double seconds) { return bytes / 1048576.0 / seconds; }

// Runs a shell command and gives its time, or a negative number when it failed.
double timed_command(const std::string& command) {
    auto start = Clock::now();
    int status = std::system((command + " >/dev/null 2>&1").c_str());
    return status == 0 ? seconds_since(start) : -1.0;
}

std::string quoted(const fs::path& path) { return "'" + palmshore::path_text(path) + "'"; }

// User and system time of every thread of this process so far.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto value = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return value(usage.ru_utime) + value(usage.ru_stime);
}

// `cpu`, when given, receives the CPU time the extraction took on all its threads.
double timed_extract(const fs::path& image, const fs::path& out,
                     palmshore::disc::HashCheck check = palmshore::disc::HashCheck::on, unsigned threads = 0,
                     double* cpu = nullptr) {
    fs::remove_all(out);
    palmshore::CancelFlag cancel{false};
    const double cpu_start = cpu_seconds();
    auto start = Clock::now();
    auto done = palmshore::disc::extract_game_data(image, out, {}, cancel, {}, check, threads);
    double seconds = seconds_since(start);
    if (cpu != nullptr) *cpu = cpu_seconds() - cpu_start;
    if (!done) {
        fmt::print(stderr, "error: {}\n", done.error());
        return -1.0;
    }
    return seconds;
}

// Set by any figure that could not be measured: the run then ends with status 1, so that a
// missing figure is never taken for a run that measured everything.
bool any_failed = false;

// Extraction then sync, so that the written files reach the disk inside the time.
double timed_extract_synced(const fs::path& image, const fs::path& out) {
    (void)timed_command("sync");
    auto start = Clock::now();
    if (timed_extract(image, out) < 0 || timed_command("sync") < 0) return -1.0;
    return seconds_since(start);
}

// One core's SHA-1 over `bytes` in the hash tree's 1 KiB blocks, as the check hashes the data.
double sha1_seconds(std::uint64_t bytes) {
    auto hasher = palmshore::disc::BlockHasher::create();
    if (!hasher) return -1.0;
    std::vector<std::uint8_t> buffer(1 << 20, 0x5A);
    auto start = Clock::now();
    volatile std::uint8_t sink = 0;  // the digests are used, so the loop stays
    for (std::uint64_t done = 0; done < bytes; done += buffer.size())
        for (std::size_t at = 0; at < buffer.size(); at += palmshore::disc::data_block_size)
            sink = sink ^ (*hasher)(std::span(buffer).subspan(at, palmshore::disc::data_block_size))[0];
    return seconds_since(start);
}

void ratio(const char* what, double ours, double against, const char* target) {
    if (ours < 0 || against < 0) {
        any_failed = true;
        return (void)fmt::print(stderr, "{:<40} failed: no figure\n", what);
    }
    fmt::print("{:<40} {:.2f} ({})\n", what, ours / against, target);
}

void line(const char* what, std::uint64_t bytes, double seconds) {
    if (seconds < 0) {
        any_failed = true;
        return (void)fmt::print(stderr, "{:<40} failed: no figure\n", what);
    }
    fmt::print("{:<40} {:>10} in {:6.2f} s = {:7.1f} MiB/s\n", what, palmshore::format_size(bytes), seconds,
               mib_per_s(bytes, seconds));
    std::fflush(stdout);  // figures show while the slower runs go on
}

}  // namespace

// Peak resident memory of one checked extraction, run alone in a child process; negative when
// it failed.
double extraction_peak_mib(const fs::path& image, const fs::path& out) {
    fs::remove_all(out);
    const pid_t child = fork();
    if (child < 0) return -1.0;
    if (child == 0) {
        palmshore::CancelFlag cancel{false};
        auto done = palmshore::disc::extract_game_data(image, out, {}, cancel);
        _exit(done ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
    fs::remove_all(out);
    return double(usage.ru_maxrss) / 1024.0;
}

void peak_line(const std::string& what, double mib) {
    if (mib < 0) {
        any_failed = true;
        return (void)fmt::print(stderr, "{:<40} failed: no figure\n", what);
    }
    fmt::print("{:<40} {:.1f} MiB (target < 64)\n", what, mib);
}

int main(int argc, char** argv) {
    bool iso_only = false, keep = false;
    for (int i = 3; i < argc; ++i) {
        iso_only = iso_only || std::string(argv[i]) == "iso";
        keep = keep || std::string(argv[i]) == "keep";
    }
    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1600;
    const fs::path folder = (argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path()) / "palmshore-disc-bench";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path iso = folder / "big.iso";

    ib::ImagePlan spec;
    spec.files = ib::generated_tree(400, (mib << 20) / 800, (mib << 20) * 3 / 800, 7);
    auto start = Clock::now();
    auto written = ib::write_wii_image(spec, iso);
    if (!written) return fmt::print(stderr, "error: {}\n", written.error()), 1;
    fmt::print("built {} ({}) in {:.1f} s\n", palmshore::path_text(iso), palmshore::format_size(fs::file_size(iso)),
               seconds_since(start));

    start = Clock::now();
    auto report = palmshore::disc::check_disc(iso);
    if (!report) return fmt::print(stderr, "error: {}\n", report.error()), 1;
    const std::uint64_t data = report->data_bytes;
    fmt::print("check-disc: {} files, {} in {:.3f} s\n", report->file_count, palmshore::format_size(data),
               seconds_since(start));

    // Same run, same cache state: cp, dd and the extraction take turns, each after a sync so that
    // none pays for the others' pending writes; the best of three rounds counts.
    const std::uint64_t image_bytes = fs::file_size(iso);
    double cp = 1e9, dd = 1e9, ours = 1e9, unchecked = 1e9, unchecked_cpu = 1e9;
    auto best = [](double& slot, double seconds) { slot = seconds < 0 || slot < 0 ? -1.0 : std::min(slot, seconds); };
    for (int round = 0; round < 3; ++round) {
        (void)timed_command("sync");
        best(cp, timed_command("cp " + quoted(iso) + " " + quoted(folder / "copy.iso")));
        fs::remove(folder / "copy.iso");
        // cp copies inside the kernel (copy_file_range); dd passes every byte through user space
        // once, as any reader that must look at the bytes does.
        (void)timed_command("sync");
        best(dd, timed_command("dd bs=1M if=" + quoted(iso) + " of=" + quoted(folder / "copy.iso")));
        fs::remove(folder / "copy.iso");
        (void)timed_command("sync");
        best(ours, timed_extract(iso, folder / "out"));
        fs::remove_all(folder / "out");
        (void)timed_command("sync");
        double cpu = 0;
        best(unchecked, timed_extract(iso, folder / "out", palmshore::disc::HashCheck::off, 0, &cpu));
        unchecked_cpu = std::min(unchecked_cpu, cpu);
        fs::remove_all(folder / "out");
    }
    line("cp of the ISO file (best of 3)", image_bytes, cp);
    line("dd bs=1M of the ISO file (best of 3)", image_bytes, dd);
    line("extract ISO, file data (best of 3)", data, ours);
    line("extract ISO unchecked (best of 3)", data, unchecked);
    if (ours > 0 && unchecked > 0)
        fmt::print("time of the check: {:+.1f} %\n", (ours / unchecked - 1) * 100);
    if (cp > 0 && ours > 0)
        fmt::print("extract / cp throughput ratio: {:.2f} (page cache)\n", mib_per_s(data, ours) / mib_per_s(image_bytes, cp));

    // What two cores allow: the unchecked extraction's work and the hashing, shared evenly.
    const double sha1 = sha1_seconds(data);
    fmt::print("CPU time of the unchecked extraction: {:.2f} s; SHA-1 of the data on one core: {:.2f} s\n",
               unchecked_cpu, sha1);
    const double bound = unchecked > 0 && sha1 >= 0 ? (unchecked_cpu + sha1) / 2 : -1.0;
    if (bound > 0) fmt::print("two-core bound for the checked extraction: {:.2f} s\n", bound);
    ratio("checked ISO / two-core bound", ours, bound, "target <= 1.15");

    // To disk: the written files flushed inside the time, against cp then sync.
    double cp_synced = 1e9, ours_synced = 1e9;
    for (int round = 0; round < 3; ++round) {
        (void)timed_command("sync");
        best(cp_synced, timed_command("cp " + quoted(iso) + " " + quoted(folder / "copy.iso") + " && sync"));
        fs::remove(folder / "copy.iso");
        best(ours_synced, timed_extract_synced(iso, folder / "out"));
        fs::remove_all(folder / "out");
    }
    line("cp then sync (best of 3)", image_bytes, cp_synced);
    line("extract ISO then sync (best of 3)", data, ours_synced);
    if (cp_synced > 0 && ours_synced > 0)
        fmt::print("to disk: extract / cp throughput ratio: {:.2f} (target >= 0.9)\n",
                   mib_per_s(data, ours_synced) / mib_per_s(image_bytes, cp_synced));

    // How the check scales: its extra wall time with a given number of hash workers.
    for (unsigned threads : {1u, 2u, 4u}) {
        double checked = 1e9;
        for (int round = 0; round < 2; ++round) {
            best(checked, timed_extract(iso, folder / "out", palmshore::disc::HashCheck::on, threads));
            fs::remove_all(folder / "out");
        }
        if (checked < 0 || unchecked < 0) {
            any_failed = true;
            fmt::print(stderr, "check with {} hash worker(s) failed: no figure\n", threads);
        } else {
            fmt::print("check with {} hash worker(s): {:.2f} s, {:+.2f} s over unchecked\n", threads, checked,
                       checked - unchecked);
        }
    }
    peak_line("peak memory of extract ISO", extraction_peak_mib(iso, folder / "out"));
    fs::remove_all(folder / "wit-out");
    line("wit extract ISO", data, timed_command("wit extract -q " + quoted(iso) + " " + quoted(folder / "wit-out")));
    fs::remove_all(folder / "wit-out");

    if (iso_only) {
        if (!keep) fs::remove_all(folder);
        return any_failed ? 1 : 0;
    }
    // WIA and RVZ copies, made by dolphin-tool (not timed).
    const std::string dolphin = "/usr/games/dolphin-tool";
    struct Compressed {
        const char* name;
        const char* options;
    };
    for (Compressed kind : {Compressed{"wia", "-f wia -c none -b 2097152"}, Compressed{"rvz", "-f rvz -c zstd -l 1 -b 131072"},
                            Compressed{"gcz", "-f gcz -b 32768"}}) {
        fs::path image = folder / (std::string("big.") + kind.name);
        if (timed_command(dolphin + " convert -i " + quoted(iso) + " -o " + quoted(image) + " " + kind.options) < 0) {
            fmt::print(stderr, "{}: dolphin-tool could not write it\n", kind.name);
            any_failed = true;
            continue;
        }
        fmt::print("{}: {}\n", kind.name, palmshore::format_size(fs::file_size(image)));
        double checked = 1e9;
        for (int round = 0; round < 2; ++round) {
            best(checked, timed_extract(image, folder / "out"));
            fs::remove_all(folder / "out");
        }
        line(fmt::format("extract {} (best of 2)", kind.name).c_str(), data, checked);
        ratio(fmt::format("{} checked / ISO checked", kind.name).c_str(), checked, ours,
              std::string(kind.name) == "gcz" ? "target <= 1.3" : std::string(kind.name) == "rvz" ? "target <= 1.4" : "no target");
        peak_line(fmt::format("peak memory of extract {}", kind.name), extraction_peak_mib(image, folder / "out"));
        line(fmt::format("extract {} unchecked", kind.name).c_str(), data,
             timed_extract(image, folder / "out", palmshore::disc::HashCheck::off));
        fs::remove_all(folder / "out");
        if (std::string(kind.name) == "wia") {
            line("wit extract wia", data, timed_command("wit extract -q " + quoted(image) + " " + quoted(folder / "wit-out")));
            fs::remove_all(folder / "wit-out");
        }
        line(fmt::format("dolphin-tool convert {} to iso", kind.name).c_str(), image_bytes,
             timed_command(dolphin + " convert -i " + quoted(image) + " -o " + quoted(folder / "back.iso") + " -f iso"));
        fs::remove(folder / "back.iso");
        if (!keep) fs::remove(image);
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    fmt::print("peak memory of this process: {}\n", palmshore::format_size(std::uint64_t(usage.ru_maxrss) * 1024));
    if (!keep) fs::remove_all(folder);
    return any_failed ? 1 : 0;
}
