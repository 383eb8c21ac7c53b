// The child-process runner: how fast a cancel ends a silent tool, and how many output lines per
// second it carries into the run log and the progress record, against cat writing the same
// output to a file.
//
// Usage: run_logged_bench [megabytes (default 200)]
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/run_logged.h"
#include "platform/job.h"

namespace {

using namespace palmshore;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Converts a clock duration to milliseconds as a double, keeping fractions.
double milliseconds(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

// Runs the fixture child with sleep=60000 twenty times and cancels each run from another thread;
// each latency is the time from setting the flag to run_logged returning.
bool cancel_latency() {
    std::vector<double> latencies;
    // The fixed seed makes the 20 delays the same on every run of the benchmark.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> delay_ms(150, 450);
    for (int round = 0; round < 20; ++round) {
        BuildProgress record;
        // There is no repaint callback here, since only the cancel matters.
        ProgressReporter progress(record, nullptr);
        RunLog log;
        CancelFlag cancel{false};
        Clock::time_point set_at;
        std::thread canceller([&] {
            // A random moment, so the flag falls anywhere in the runner's 100 ms wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
            set_at = Clock::now();
            cancel = true;
        });
        auto done = run_logged({CHILD_FIXTURE, {"sleep=60000"}, {}, {}}, log, progress, cancel);
        const auto returned = Clock::now();
        // The join must come before set_at is read, because the canceller thread writes it.
        canceller.join();
        // A success, or any error other than "Cancelled.", fails the whole benchmark.
        if (done || done.error() != "Cancelled.") {
            std::fprintf(stderr, "cancel latency: the runner did not stop as cancelled: %s\n",
                         done ? "success" : done.error().c_str());
            return false;
        }
        latencies.push_back(milliseconds(returned - set_at));
    }
    std::sort(latencies.begin(), latencies.end());
    // With 20 sorted values, the median is the mean of the values at indices 9 and 10.
    std::printf("cancel latency, silent child, 20 runs: median %.1f ms, worst %.1f ms, best %.1f ms\n",
                (latencies[9] + latencies[10]) / 2, latencies.back(), latencies.front());
    return true;
}

bool throughput(long long megabytes, const fs::path& folder) {
    const int length = 40;  // 41 bytes a line with its line feed
    // For example, 200 MB gives 200,000,000 / 41 = 4,878,048 lines, so the output comes slightly
    // under the asked size.
    const long long lines = megabytes * 1000 * 1000 / (length + 1);
    const std::string action = "lines=" + std::to_string(lines) + ":" + std::to_string(length);

    BuildProgress record;
    std::uint64_t repaints = 0;
    // Each call of the callback is counted and reported as a repaint.
    ProgressReporter progress(record, [&] { ++repaints; });
    auto log = RunLog::create(folder / "install.log");
    if (!log) {
        std::fprintf(stderr, "cannot create the log: %s\n", log.error().c_str());
        return false;
    }
    CancelFlag cancel{false};
    auto start = Clock::now();
    auto done = run_logged({CHILD_FIXTURE, {action}, {}, {}}, *log, progress, cancel);
    // The close falls inside the timed span, before the log's size is read.
    log->close();
    const double runner_ms = milliseconds(Clock::now() - start);
    if (!done) {
        std::fprintf(stderr, "run_logged failed: %s\n", done.error().c_str());
        return false;
    }
    const auto log_bytes = fs::file_size(folder / "install.log");

    // The baseline sends the same output with both streams merged (2>&1) through cat into a file.
    const std::string shell = std::string("'") + CHILD_FIXTURE + "' " + action + " 2>&1 | cat > '" +
                              (folder / "cat.out").string() + "'";
    start = Clock::now();
    const int status = std::system(shell.c_str());
    const double cat_ms = milliseconds(Clock::now() - start);
    // The tool writing into /dev/null shows the cost of producing the output alone.
    const std::string alone = std::string("'") + CHILD_FIXTURE + "' " + action + " > /dev/null 2>&1";
    start = Clock::now();
    std::system(alone.c_str());
    const double alone_ms = milliseconds(Clock::now() - start);

    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("throughput, %lld MB in %lld lines of %d letters on both pipes:\n", megabytes, lines, length);
    std::printf("  run_logged (log file + log_lines): %8.0f ms  %6.2f M lines/s  %6.1f MB/s  log %.1f MB, %llu repaints\n",
                runner_ms, lines / runner_ms / 1000.0, log_bytes / runner_ms / 1000.0, log_bytes / 1e6,
                static_cast<unsigned long long>(repaints));
    std::printf("  tool | cat > file:                 %8.0f ms  %6.2f M lines/s  (status %d)\n", cat_ms,
                lines / cat_ms / 1000.0, status);
    std::printf("  the tool alone into /dev/null:     %8.0f ms\n", alone_ms);
    std::printf("  peak memory of the runner's process: %.1f MB\n", usage.ru_maxrss / 1024.0);
    if (status != 0) std::fprintf(stderr, "the tool piped into cat failed (status %d)\n", status);
    return status == 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::join_launcher_job();
    const long long megabytes = argc > 1 ? std::atoll(argv[1]) : 200;
    std::string pattern = (fs::temp_directory_path() / "palmshore-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside `pattern` itself, which is why the folder path is taken
    // from it afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path folder = pattern;
    const bool cancelled = cancel_latency();
    // Thanks to the &&, the throughput test runs only when the cancel test passed.
    const bool measured = cancelled && throughput(megabytes, folder);
    fs::remove_all(folder);
    return measured ? 0 : 1;
}
