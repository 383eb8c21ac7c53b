#include "cli/install_progress.h"

#include <fmt/format.h>

namespace palmshore {

InstallProgressPrinter::InstallProgressPrinter(const BuildProgress& record, std::function<void(std::string_view)> print)
    : record_(record), print_(std::move(print)) {}

void InstallProgressPrinter::on_change() {
    (void)record_.try_read([&](const BuildProgressView& view) {
        std::lock_guard lock(mutex_);
        print_changes(view);
    });
}

void InstallProgressPrinter::print_changes(const BuildProgressView& view) {
    if (view.stage != last_stage_) {
        if (view.stage) print_(fmt::format("== {}\n", stage_display_name(*view.stage)));
        last_stage_ = view.stage;
    }

    // A new run starts counting again; lines that fell out of the queue unseen are gone.
    if (view.log_lines_pushed < lines_printed_) lines_printed_ = 0;
    const std::uint64_t unseen = view.log_lines_pushed - lines_printed_;
    const std::size_t available = view.log_lines.size();
    const std::size_t first = unseen >= available ? 0 : available - static_cast<std::size_t>(unseen);
    for (std::size_t i = first; i < available; ++i) print_(fmt::format("   {}\n", view.log_lines[i]));
    lines_printed_ = view.log_lines_pushed;

    // The record's own percent: taken from the float fraction, 28 of 40 steps would print 69.
    if (view.percent) {
        const int percent = *view.percent;
        if (percent / 10 != last_percent_ / 10) {
            print_(fmt::format("   {}% {}\n", percent, english(view.detail)));
            last_percent_ = percent;
        }
    }
}

}  // namespace palmshore
