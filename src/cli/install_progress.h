// The install command's view of a running build: every change of the progress record is turned
// into console lines on the error stream.
//
//   "== {stage}"       when the stage changes
//   "   {line}"        every new log line, once and in order
//   "   {percent}% {detail}"  when the stage's percent enters a new tenth (10 %, 20 %...)
//
// Called from whichever thread changed the record. It never waits for the record: when the record
// is busy the call prints nothing, and the next one catches up.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "pipeline/build_progress.h"

namespace palmshore {

class InstallProgressPrinter {
public:
    InstallProgressPrinter(const BuildProgress& record, std::function<void(std::string_view)> print);

    // The repaint callback of the run.
    void on_change();

private:
    void print_changes(const BuildProgressView& view);

    const BuildProgress& record_;
    std::function<void(std::string_view)> print_;
    std::mutex mutex_;
    std::optional<Stage> last_stage_;
    std::uint64_t lines_printed_ = 0;
    int last_percent_ = -1;
};

}  // namespace palmshore
