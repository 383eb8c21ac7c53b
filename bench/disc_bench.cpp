// Disc check and extraction speed on a large Wii image written by the disc image builder.
//   disc_bench [MiB of file data, default 1600] [folder, default the system's temporary folder] [iso]
// ("iso": the plain image alone, without the WIA and RVZ copies)
// Prints the check time, extraction throughput against `cp` of the image file in the same run
// (the extraction reads, decrypts and writes; cp only copies), the extraction without the check
// against the disc's hash tree beside the one with it, and for WIA and RVZ copies of the disc,
// the extraction against `wit extract` and `dolphin-tool convert` to ISO.
#include <fmt/format.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "disc/check_disc.h"
#include "disc/extract.h"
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

double timed_extract(const fs::path& image, const fs::path& out,
                     palmshore::disc::HashCheck check = palmshore::disc::HashCheck::on) {
    fs::remove_all(out);
    palmshore::CancelFlag cancel{false};
    auto start = Clock::now();
    auto done = palmshore::disc::extract_game_data(image, out, {}, cancel, {}, check);
    double seconds = seconds_since(start);
    if (!done) {
        fmt::print(stderr, "error: {}\n", done.error());
        return -1.0;
    }
    return seconds;
}

// Set by any figure that could not be measured: the run then ends with status 1, so that a
// missing figure is never taken for a run that measured everything.
bool any_failed = false;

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

int main(int argc, char** argv) {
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
    double cp = 1e9, dd = 1e9, ours = 1e9, unchecked = 1e9;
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
        best(unchecked, timed_extract(iso, folder / "out", palmshore::disc::HashCheck::off));
        fs::remove_all(folder / "out");
    }
    line("cp of the ISO file (best of 3)", image_bytes, cp);
    line("dd bs=1M of the ISO file (best of 3)", image_bytes, dd);
    line("extract ISO, file data (best of 3)", data, ours);
    line("extract ISO unchecked (best of 3)", data, unchecked);
    if (ours > 0 && unchecked > 0)
        fmt::print("time of the check: {:+.1f} % (target <= 10 %)\n", (ours / unchecked - 1) * 100);
    if (cp > 0 && ours > 0)
        fmt::print("extract / cp throughput ratio: {:.2f} (target >= 0.8)\n", mib_per_s(data, ours) / mib_per_s(image_bytes, cp));
    fs::remove_all(folder / "wit-out");
    line("wit extract ISO", data, timed_command("wit extract -q " + quoted(iso) + " " + quoted(folder / "wit-out")));
    fs::remove_all(folder / "wit-out");

    if (argc > 3 && std::string(argv[3]) == "iso") {
        fs::remove_all(folder);
        return any_failed ? 1 : 0;
    }
    // WIA and RVZ copies, made by dolphin-tool (not timed).
    const std::string dolphin = "/usr/games/dolphin-tool";
    struct Compressed {
        const char* name;
        const char* options;
    };
    for (Compressed kind : {Compressed{"wia", "-f wia -c none -b 2097152"}, Compressed{"rvz", "-f rvz -c zstd -l 1 -b 131072"}}) {
        fs::path image = folder / (std::string("big.") + kind.name);
        if (timed_command(dolphin + " convert -i " + quoted(iso) + " -o " + quoted(image) + " " + kind.options) < 0) {
            fmt::print(stderr, "{}: dolphin-tool could not write it\n", kind.name);
            any_failed = true;
            continue;
        }
        fmt::print("{}: {}\n", kind.name, palmshore::format_size(fs::file_size(image)));
        line(fmt::format("extract {}", kind.name).c_str(), data, timed_extract(image, folder / "out"));
        fs::remove_all(folder / "out");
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
        fs::remove(image);
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    fmt::print("peak memory of this process: {}\n", palmshore::format_size(std::uint64_t(usage.ru_maxrss) * 1024));
    fs::remove_all(folder);
    return any_failed ? 1 : 0;
}
