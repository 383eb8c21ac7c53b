/*
 * Keeps the build-progress record that readers copy and the reporter that writes it. Each reporter
 * operation takes the record's mutex, edits fields_, releases the mutex and only then calls the
 * repaint callback, so a callback that takes a snapshot cannot deadlock on the non-recursive
 * mutex. set_stage restarts the stage clock and clears the stage's progress. set_progress measures
 * its time-left estimate from that restart. reset empties the record at the start of a run, and
 * set_outcome records its end.
 */
#include "pipeline/build_progress.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "texts/failure_text.h"

namespace palmshore {

// Copies the whole view under the lock, up to max_log_lines strings included.
BuildProgressView BuildProgress::snapshot() const {
    std::lock_guard lock(mutex_);
    return fields_;
}

// Copies only the optional outcome, not the log deque.
std::optional<Outcome> BuildProgress::outcome() const {
    std::lock_guard lock(mutex_);
    return fields_.outcome;
}

ProgressReporter::ProgressReporter(BuildProgress& record, RepaintCallback repaint)
    : record_(record), repaint_(std::move(repaint)) {}

void ProgressReporter::repaint() const {
    // An empty callback is allowed and simply skipped.
    if (repaint_) repaint_();
}

void ProgressReporter::set_stage(Stage stage) {
    {
        std::lock_guard lock(record_.mutex_);
        // This start time is what store_progress measures elapsed time from, so progress reported
        // before any set_stage measures from the clock's default time point.
        record_.stage_started_ = std::chrono::steady_clock::now();
        auto& f = record_.fields_;
        f.stage = stage;
        f.fraction.reset();
        f.percent.reset();
        f.seconds_left.reset();
        f.detail = {};
    }
    repaint();
}

std::optional<std::uint64_t> estimate_seconds_left(double fraction, double elapsed_seconds) {
    // The negated comparisons also reject NaN, which fails every > test.
    if (!(fraction > 0.02) || !(elapsed_seconds > 3.0)) return std::nullopt;
    // Example: a fraction of 0.25 after 12 s gives 0.75 * 12 / 0.25 = 36 seconds.
    const double left = (1.0 - fraction) * elapsed_seconds / fraction;
    // A fraction above 1 makes left negative, and a NaN result is also caught here; both give 0
    // rather than being converted.
    if (!(left > 0.0)) return 0;
    // Converting a double at or beyond the uint64_t range is undefined, so the result is capped at
    // the maximum.
    if (left >= static_cast<double>(std::numeric_limits<std::uint64_t>::max()))
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(left);
}

int whole_percent(std::uint64_t done, std::uint64_t total) {
    // With total 0 taken as 1, done 0 gives 0 and any done of 1 or more gives 100.
    if (total == 0) total = 1;
    if (done >= total) return 100;
    // done < total, so done * 100 fits once total * 100 does.
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max() / 100;
    // Above this bound total * 100 would overflow; halving both keeps the ratio close, though not
    // exact.
    while (total > largest) {
        done /= 2;
        total /= 2;
    }
    // Example: 28 of 40 gives 2800 / 40 = 70.
    return static_cast<int>(done * 100 / total);
}

void ProgressReporter::store_progress(float fraction, int percent, double raw_fraction, Message detail) {
    {
        std::lock_guard lock(record_.mutex_);
        const std::chrono::duration<double> elapsed =
            std::chrono::steady_clock::now() - record_.stage_started_;
        auto& f = record_.fields_;
        f.fraction = fraction;
        f.percent = percent;
        f.detail = std::move(detail);
        // Elapsed time is floored at 0. The estimate gets the unclamped fraction, so a fraction
        // above 1 yields 0 seconds.
        f.seconds_left = estimate_seconds_left(raw_fraction, std::max(0.0, elapsed.count()));
    }
    repaint();
}

void ProgressReporter::set_progress(double fraction, Message detail) {
    // NaN becomes 0 rather than passing through clamp. The percent truncates, so 0.999 gives 99.
    const double clamped = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    store_progress(static_cast<float>(clamped), static_cast<int>(clamped * 100.0), fraction, std::move(detail));
}

void ProgressReporter::set_progress(std::uint64_t done, std::uint64_t total, Message detail) {
    const std::uint64_t whole = total == 0 ? 1 : total;
    // The min caps a done beyond total at 1.0, while the raw double ratio still goes to the
    // estimate.
    const float fraction = std::min(static_cast<float>(done) / static_cast<float>(whole), 1.0f);
    store_progress(fraction, whole_percent(done, whole), static_cast<double>(done) / static_cast<double>(whole),
                   std::move(detail));
}

void ProgressReporter::push_log_line(std::string line) {
    {
        std::lock_guard lock(record_.mutex_);
        auto& lines = record_.fields_.log_lines;
        // The oldest line is dropped first, keeping at most max_log_lines; log_lines_pushed still
        // counts every line.
        if (lines.size() >= max_log_lines) lines.pop_front();
        lines.push_back(std::move(line));
        ++record_.fields_.log_lines_pushed;
    }
    repaint();
}

void ProgressReporter::push_log_lines(std::span<std::string> lines) {
    if (lines.empty()) return;
    {
        std::lock_guard lock(record_.mutex_);
        auto& kept = record_.fields_.log_lines;
        // The count includes lines that the trimming below discards.
        record_.fields_.log_lines_pushed += lines.size();
        // Lines that the batch itself pushes out again never need to enter the queue.
        if (lines.size() > max_log_lines) lines = lines.last(max_log_lines);
        while (!kept.empty() && kept.size() + lines.size() > max_log_lines) kept.pop_front();
        // Example: 300 kept plus 150 new drops the 50 oldest, leaving 400. A batch of 500 keeps
        // its last 400 and empties kept.
        for (std::string& line : lines) kept.push_back(std::move(line));
    }
    repaint();
}

void ProgressReporter::stage_done(Stage stage, bool skipped) {
    {
        std::lock_guard lock(record_.mutex_);
        auto& f = record_.fields_;
        f.stages_done.push_back(stage);
        if (skipped) {
            if (f.log_lines.size() >= max_log_lines) f.log_lines.pop_front();
            // Goes through the same bounded queue and counter as push_log_line.
            f.log_lines.push_back(fmt::format("{}: up to date, skipped.", stage_display_name(stage)));
            ++f.log_lines_pushed;
        }
    }
    repaint();
}

void ProgressReporter::reset(std::optional<std::filesystem::path> log_path) {
    {
        std::lock_guard lock(record_.mutex_);
        // Clears stage, stages done, log lines, their counter and the outcome. stage_started_ is
        // left as it was.
        record_.fields_ = BuildProgressView{};
        record_.fields_.log_path = std::move(log_path);
    }
    repaint();
}

void ProgressReporter::set_outcome(Outcome outcome) {
    // The message is derived before the lock is taken, so the critical section stays short.
    if (outcome.kind == Outcome::Kind::Failed && outcome.reason.empty()) outcome.reason = failure_message(outcome.message);
    {
        std::lock_guard lock(record_.mutex_);
        record_.fields_.outcome = std::move(outcome);
    }
    repaint();
}

}  // namespace palmshore
