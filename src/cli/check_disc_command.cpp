#include <chrono>

#include "cli/commands.h"
#include "cli/output.h"
#include "disc/check_disc.h"
#include "disc/disc_report.h"
#include "util/path_text.h"

namespace palmshore {
namespace {

// The console report of one image: the whole report first, then the verdict decides the status.
Status print_disc_report(const std::filesystem::path& image) {
    auto start = std::chrono::steady_clock::now();
    auto report = disc::check_disc(image);
    if (!report) return fail(report.error());
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    print_out(disc::disc_report_text(*report, seconds.count()));
    if (report->verdict != disc::DiscVerdict::Supported) return fail("unsupported disc");
    return {};
}

}  // namespace

Status run_check_disc(const CommandContext& context) {
    if (context.arguments.empty()) return fail("check-disc needs an image path");
    return print_disc_report(text_path(context.arguments[0]));
}

}  // namespace palmshore
