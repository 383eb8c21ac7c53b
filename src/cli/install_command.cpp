// install IMAGE: the whole build on the console, its progress on the error stream.
#include <fmt/format.h>

#include "cli/commands.h"
#include "cli/install_progress.h"
#include "cli/output.h"
#include "download/source_package.h"
#include "pipeline/run_pipeline.h"
#include "system_check/check_pc.h"
#include "util/path_text.h"

namespace palmshore {

Status run_install(const CommandContext& context) {
    if (context.arguments.empty()) return fail("install needs an image path");
    if (context.source.kind == SourceDecision::Kind::None)
        return fail("The source package (runtime/, translator/, projects/lagoon/) was not found; pass --workspace.");

    // Only the job counts matter here; a failing item is the build's to meet.
    const PcReport pc = check_pc(context.home, 0);
    BuildRequest request;
    if (context.source.kind == SourceDecision::Kind::Package) request.source_entry = source_pin();
    request.home = context.home;
    request.source_dir = context.source.folder;
    request.image = text_path(context.arguments[0]);
    request.jobs = pc.jobs;
    request.shards = pc.shards;
    request.dev_toolchain = context.options.dev_toolchain;

    BuildProgress record;
    // The command offers no cancel: Ctrl+C ends the launcher, and the system ends its tools.
    const CancelFlag never{false};
    InstallProgressPrinter printer(record, print_err);
    run_pipeline(request, record, never, [&] { printer.on_change(); });

    const BuildProgressView view = record.snapshot();
    if (view.log_path) print_err(fmt::format("log: {}\n", path_text(*view.log_path)));
    if (!view.outcome) return fail("the pipeline ended without a result");
    switch (view.outcome->kind) {
        case Outcome::Kind::Done:
            print_out(fmt::format("Installed: {}\n", path_text(installed_game_path(context.home))));
            return {};
        case Outcome::Kind::Cancelled:
            return fail("cancelled");
        case Outcome::Kind::Failed:
            return fail(fmt::format("{} failed: {}\n{}", stage_display_name(view.outcome->stage),
                                    view.outcome->message, english(view.outcome->hint)));
    }
    return fail("the pipeline ended without a result");
}

}  // namespace palmshore
