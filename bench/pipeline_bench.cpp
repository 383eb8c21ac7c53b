// The build pipeline's own cost, with the tests' fixture launcher, toolchain and source package:
//   pipeline_bench [MiB of disc file data, default 1600] [folder, default the system's temporary folder]
//                  [--stage1-only: leave out the no-op rebuilds of part 1]
//
// 1. A no-op rebuild: `install` with every stage current (it still runs the compile, which Ninja
//    finds up to date, and the install) against Ninja's own no-op on the same build folder. The
//    difference is what the launcher adds: the PC check, the disc check, the fingerprints, CMake
//    in front of Ninja, the copy into the game folder and the Config.toml edit.
// 2. Stage 1 on a large image (the size of the disc benchmark's) against the `extract` command on
//    the same image: the stage's time is taken from its progress lines as they arrive.
#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disc_image_builder/wii_image.h"
#include "fixtures/pipeline/pipeline_fixture.h"
#include "support/http_server.h"
#include "support/run_program.h"
#include "util/format_size.h"

namespace {

namespace fs = std::filesystem;
namespace fixture = palmshore::testing::pipeline_fixture;
namespace ib = palmshore::image_builder;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct TimedLine {
    double at;  // seconds since the program started
    std::string text;
};

// Runs a program with `env` added and gives each line of its error stream with the time it arrived;
// ends the program once a line holds `stop_at`.
std::vector<TimedLine> timed_lines(const fs::path& program, const std::vector<std::string>& arguments,
                                   const std::vector<std::pair<std::string, std::string>>& env,
                                   const std::string& stop_at = {}) {
    int err_pipe[2];
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) return {};
    const auto start = Clock::now();
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(err_pipe[1], 2);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::setpgid(0, 0);
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<std::string> copies(arguments);
        std::string path = program.string();
        std::vector<char*> argv{path.data()};
        for (auto& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(err_pipe[1]);
    std::vector<TimedLine> lines;
    std::string pending;
    char buffer[65536];
    while (true) {
        ssize_t got = ::read(err_pipe[0], buffer, sizeof buffer);
        if (got <= 0) break;
        const double at = seconds_since(start);
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t end;
        bool stop = false;
        while ((end = pending.find('\n')) != std::string::npos) {
            lines.push_back({at, pending.substr(0, end)});
            pending.erase(0, end + 1);
            if (!stop_at.empty() && lines.back().text.find(stop_at) != std::string::npos) stop = true;
        }
        if (stop) {
            ::kill(-child, SIGKILL);
            break;
        }
    }
    ::close(err_pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    lines.push_back({seconds_since(start), WIFEXITED(status) ? fmt::format("exit {}", WEXITSTATUS(status)) : "killed"});
    return lines;
}

std::optional<double> time_of(const std::vector<TimedLine>& lines, const std::string& text) {
    for (const auto& line : lines)
        if (line.text.find(text) != std::string::npos) return line.at;
    return std::nullopt;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1600;
    const fs::path folder = (argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path()) / "palmshore-pipeline-bench";
    const bool stage1_only = argc > 3 && std::string_view(argv[3]) == "--stage1-only";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path home = folder / "home";

    palmshore::testing::HttpServer server{fixture::port(), std::chrono::seconds(500)};
    fixture::serve_all(server);
    const std::vector<std::pair<std::string, std::string>> env{
        {"LOCALAPPDATA", (folder / "appdata").string()},
        {"PALMSHORE_RELEASES", fixture::releases_base(server)},
        {"PATH", fixture::path_with_dotnet()}};
    const fs::path launcher = fixture::launcher();

    // 1. No-op rebuild.
    const fs::path small_image = folder / "disc.iso";
    fs::copy_file(fixture::disc_image(), small_image);
    const std::vector<std::string> install{"--home", home.string(), "install", small_image.string()};
    auto start = Clock::now();
    auto first = timed_lines(launcher, install, env);
    if (first.back().text != "exit 0") {
        for (const auto& line : first) fmt::print(stderr, "{}\n", line.text);
        return 1;
    }
    fmt::print("first install from an empty home: {:.2f} s\n", seconds_since(start));

    if (!stage1_only) {
        std::vector<double> launcher_runs, ninja_runs;
        const std::string ninja =
            fmt::format("ninja -C '{}' PalmshoreNative >/dev/null", (home / "build/native").string());
        for (int round = 0; round < 7; ++round) {
            auto run = timed_lines(launcher, install, env);
            if (run.back().text != "exit 0") return fmt::print(stderr, "the no-op install failed\n"), 1;
            launcher_runs.push_back(run.back().at);
            start = Clock::now();
            if (std::system(ninja.c_str()) != 0) return fmt::print(stderr, "ninja failed\n"), 1;
            ninja_runs.push_back(seconds_since(start));
        }
        const double ours = median(launcher_runs), theirs = median(ninja_runs);
        fmt::print("no-op install (median of 7): {:.3f} s; Ninja's own no-op: {:.3f} s; launcher overhead: {:.3f} s\n",
                   ours, theirs, ours - theirs);
        // Where the time goes in the last run: the moments its stages began.
        auto last = timed_lines(launcher, install, env);
        double previous = 0;
        for (const auto& line : last) {
            if (!line.text.starts_with("== ")) continue;
            fmt::print("  {:>7.3f} s  {}\n", line.at, line.text.substr(3));
            previous = line.at;
        }
        fmt::print("  {:>7.3f} s  end ({:.3f} s after the last stage began)\n", last.back().at,
                   last.back().at - previous);
    }

    // 2. Stage 1 against `extract`, on a large image with the known main.dol.
    const fs::path dol_folder = folder / "dol";
    if (palmshore::testing::run_program(launcher, {"extract", fixture::disc_image().string(), dol_folder.string()}).status != 0)
        return fmt::print(stderr, "cannot extract the fixture disc\n"), 1;
    ib::ImagePlan plan;
    plan.dol_file = dol_folder / "sys/main.dol";
    plan.files = ib::generated_tree(400, (mib << 20) / 800, (mib << 20) * 3 / 800, 7);
    const fs::path big = folder / "big.iso";
    start = Clock::now();
    if (auto written = ib::write_wii_image(plan, big); !written) return fmt::print(stderr, "error: {}\n", written.error()), 1;
    fmt::print("built {} ({}) in {:.1f} s\n", big.string(), palmshore::format_size(fs::file_size(big)), seconds_since(start));

    // Without dotnet on PATH the run stops at stage 2 by itself; it is ended there anyway.
    auto no_dotnet = env;
    no_dotnet.back().second = "/usr/bin:/bin";
    const std::vector<std::string> install_big{"--home", home.string(), "install", big.string()};
    double stage = 1e9, fresh_stage = 1e9, command = 1e9, command_inside = 1e9, command_synced = 1e9, deletion = 1e9;
    std::vector<TimedLine> best_run;
    // Stage 1's time from its progress lines; a new last-write time of the image makes it extract.
    auto timed_stage = [&](std::vector<TimedLine>& lines) -> std::optional<double> {
        fs::last_write_time(big, fs::file_time_type::clock::now());
        (void)std::system("sync");
        lines = timed_lines(launcher, install_big, no_dotnet, "== Translating the game code");
        auto begun = time_of(lines, "== Extracting the game data from your disc");
        auto ended = time_of(lines, "== Translating the game code");
        if (!begun || !ended) {
            for (const auto& line : lines) fmt::print(stderr, "{}\n", line.text);
            return std::nullopt;
        }
        return *ended - *begun;
    };
    // The machine's other work makes single runs vary by a factor of two; the best of five counts.
    constexpr int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        // The command first, the stages after it: which one runs first in a round changes nothing.
        fs::remove_all(folder / "out");
        (void)std::system("sync");
        start = Clock::now();
        auto extracted = palmshore::testing::run_program(launcher, {"extract", big.string(), (folder / "out").string()});
        if (extracted.status != 0) return fmt::print(stderr, "extract failed: {}\n", extracted.err), 1;
        command = std::min(command, seconds_since(start));
        const auto said = extracted.err.rfind("extracted in ");
        if (said != std::string::npos)
            command_inside = std::min(command_inside, std::strtod(extracted.err.c_str() + said + 13, nullptr));
        // The stage's state save flushes the journal, which on ext4 also writes out the extracted
        // data; the command leaves it in the cache. With a sync after it both pay for the disk.
        (void)std::system("sync");
        command_synced = std::min(command_synced, seconds_since(start));
        // What the stage also does once the new copy is in place: delete the previous one.
        start = Clock::now();
        fs::remove_all(folder / "out");
        deletion = std::min(deletion, seconds_since(start));
        // Replacing the previous extraction, as a re-extraction does.
        std::vector<TimedLine> run;
        auto replacing = timed_stage(run);
        if (!replacing) return 1;
        if (*replacing < stage) {
            stage = *replacing;
            best_run = run;
        }
        // Into a home without a disc folder, as the first extraction does.
        fs::remove_all(home / "disc");
        auto fresh = timed_stage(run);
        if (!fresh) return 1;
        fresh_stage = std::min(fresh_stage, *fresh);

    }
    fmt::print("stage 1 into an empty disc folder (best of 5): {:.2f} s\n", fresh_stage);
    fmt::print("extract command: {:.2f} s (stage / command {:.3f}); with a sync after it: {:.2f} s (stage / command "
               "{:.3f})\n",
               command, fresh_stage / command, command_synced, fresh_stage / command_synced);
    fmt::print("  (the command's own count, from its start to its last line: {:.1f} s)\n", command_inside);
    fmt::print("stage 1 replacing the previous extraction (best of 5): {:.2f} s\n", stage);
    // The best stage's parts, as far as its console lines show them (one per tenth): the disc check
    // and the first tenth of the extraction, the rest of the extraction, the swap and the record.
    auto begun = *time_of(best_run, "== Extracting the game data from your disc");
    auto first_piece = time_of(best_run, " of ");
    auto last_piece = time_of(best_run, "100% ");
    auto ended = *time_of(best_run, "== Translating the game code");
    if (first_piece && last_piece)
        fmt::print("  check and first tenth {:.2f} s, rest of the extraction {:.2f} s, swap and record {:.2f} s\n", *first_piece - begun,
                   *last_piece - *first_piece, ended - *last_piece);
    start = Clock::now();
    (void)palmshore::testing::run_program(launcher, {"help"});
    fmt::print("  a launcher start alone (help): {:.3f} s; deleting an extracted copy: {:.2f} s\n", seconds_since(start),
               deletion);
    fs::remove_all(folder);
    return 0;
}
