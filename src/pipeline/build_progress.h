// The record a build shares with whoever watches it (the window, the install command).
//
// One worker writes it through a ProgressReporter; readers take a snapshot. The lock is held only
// for the few field changes of one operation, never while the repaint callback runs, so a reader
// drawing a frame cannot stall the build and the build cannot stall a frame.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pipeline/stage.h"

namespace palmshore {

struct Outcome {
    enum class Kind { Done, Cancelled, Failed };
    Kind kind = Kind::Done;
    // Failed only:
    std::string message;  // in English, for the console and the log
    Message reason;       // the same failure for the window; set from `message` when left empty
    Message hint;
    Stage stage = Stage::Toolchain;
};

inline constexpr std::size_t max_log_lines = 400;

// A copy of the record as it stood at one moment.
struct BuildProgressView {
    std::optional<Stage> stage;
    std::vector<Stage> stages_done;
    std::optional<float> fraction;
    // The fraction as a whole percent, rounded down, worked out from the counts where the stage
    // has them: 28 of 40 steps is 70, where the float 28/40 times 100 would give 69.
    std::optional<int> percent;
    Message detail;
    std::optional<std::uint64_t> seconds_left;
    std::deque<std::string> log_lines;  // oldest first, at most max_log_lines
    // Every line pushed in this run, the dropped ones included: a reader that remembers it knows
    // which of log_lines it has not seen yet, even once the oldest are gone.
    std::uint64_t log_lines_pushed = 0;
    std::optional<std::filesystem::path> log_path;
    std::optional<Outcome> outcome;
};

class BuildProgress {
public:
    BuildProgressView snapshot() const;
    // Cheaper than a snapshot for a reader that only waits for the end.
    std::optional<Outcome> outcome() const;
    // Calls `read` with the record when its lock is free at once, and gives true; gives false
    // without waiting when it is busy. A reader that must never hold up the build uses this.
    template <typename Read>
    bool try_read(Read&& read) const {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock) return false;
        read(static_cast<const BuildProgressView&>(fields_));
        return true;
    }

private:
    friend class ProgressReporter;
    mutable std::mutex mutex_;
    BuildProgressView fields_;
    std::chrono::steady_clock::time_point stage_started_{};
};

using RepaintCallback = std::function<void()>;

// The four operations every stage uses, plus the run's reset and end. Each changes the record
// under its lock, releases it, then calls the repaint callback once.
class ProgressReporter {
public:
    ProgressReporter(BuildProgress& record, RepaintCallback repaint);

    void set_stage(Stage stage);
    // Clamps the fraction to 0..1; the time-left estimate uses the raw value.
    void set_progress(double fraction, Message detail);
    // The same for `done` of `total` (a total of 0 counts as 1): the fraction is done / total in
    // 32-bit floating point, the percent and the time left come from the counts themselves.
    void set_progress(std::uint64_t done, std::uint64_t total, Message detail);
    void push_log_line(std::string line);
    // The same for several lines under one lock and with one repaint, as the child runner hands
    // over what one read of a pipe brought. The lines are moved from.
    void push_log_lines(std::span<std::string> lines);
    // A skipped stage also logs "{display name}: up to date, skipped.".
    void stage_done(Stage stage, bool skipped);

    // Start of a run: empties the record and names the run's log file.
    void reset(std::optional<std::filesystem::path> log_path);
    void set_outcome(Outcome outcome);

private:
    void repaint() const;
    void store_progress(float fraction, int percent, double raw_fraction, Message detail);

    BuildProgress& record_;
    RepaintCallback repaint_;
};

// done * 100 / total rounded down, at most 100; a total of 0 counts as 1. Exact for totals up to
// 2^64 / 100 (far past any step or byte count); above that both are halved until it fits.
int whole_percent(std::uint64_t done, std::uint64_t total);

// (1 - f) * t / f when f > 0.02 and t > 3 s, else nothing; exposed for its edge cases.
std::optional<std::uint64_t> estimate_seconds_left(double fraction, double elapsed_seconds);

}  // namespace palmshore
