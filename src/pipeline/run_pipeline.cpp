/*
 * Runs the whole build under the home's build lock and turns its result into the outcome stored in
 * the progress record. run_pipeline wraps the record in a reporter, run_locked takes the lock,
 * opens the log, restores a game left aside and loads state and tools, and run_stages runs the six
 * stages in order. The first failure stops the run as a StageError naming its stage, and
 * outcome_of maps it to Done, Cancelled or Failed.
 */
#include "pipeline/run_pipeline.h"

#include <system_error>

#include <fmt/format.h>

#include "data_folder/build_lock.h"
#include "data_folder/state.h"
#include "pipeline/build_tools.h"
#include "pipeline/pipeline_run.h"
#include "pipeline/replaced_folder.h"
#include "pipeline/run_log.h"
#include "pipeline/stage_build.h"
#include "pipeline/stage_configure.h"
#include "pipeline/stage_extract.h"
#include "pipeline/stage_install.h"
#include "pipeline/stage_toolchain.h"
#include "pipeline/stage_translate.h"
#include "platform/folders.h"
#include "texts/failure_text.h"
#include "util/file_ops.h"

namespace palmshore {
namespace fs = std::filesystem;

namespace {

using StageStatus = std::expected<void, StageError>;

std::unexpected<StageError> stage_error(Stage stage, std::string message) {
    return std::unexpected(StageError{stage, std::move(message)});
}

// Each record() saves the state at once, so a later failure keeps the records of the stages before
// it and the next run skips them.
StageStatus run_stages(PipelineRun& run) {
    ProgressReporter& progress = run.progress;

    progress.set_stage(Stage::Toolchain);
    auto tools_print = run_toolchain_stage(run);
    if (!tools_print) return stage_error(Stage::Toolchain, tools_print.error());
    if (auto saved = run.record("toolchain", std::move(*tools_print)); !saved)
        return stage_error(Stage::Toolchain, saved.error());

    progress.set_stage(Stage::Extract);
    auto disc = run_extract_stage(run);
    // The extracted disc is kept for both the translate and the install stage.
    if (!disc) return stage_error(Stage::Extract, disc.error());

    progress.set_stage(Stage::Translate);
    auto translated = run_translate_stage(run, *disc);
    if (!translated) return stage_error(Stage::Translate, translated.error());
    // Copied rather than moved, because the value is recorded and is also an input of the
    // configure fingerprint, so a new translation makes configure run again.
    const std::string translate_print = *translated;
    if (auto saved = run.record("translate", translate_print); !saved)
        return stage_error(Stage::Translate, saved.error());

    progress.set_stage(Stage::Configure);
    auto configured = run_configure_stage(run, translate_print);
    if (!configured) return stage_error(Stage::Configure, configured.error());
    if (auto saved = run.record("configure", std::move(*configured)); !saved)
        return stage_error(Stage::Configure, saved.error());

    progress.set_stage(Stage::Build);
    // The build stage records nothing, so it runs on every run.
    if (auto built = run_build_stage(run); !built) return stage_error(Stage::Build, built.error());

    progress.set_stage(Stage::Install);
    if (auto installed = run_install_stage(run, *disc); !installed)
        return stage_error(Stage::Install, installed.error());
    return {};
}

StageStatus run_locked(const BuildRequest& request, ProgressReporter& progress, const CancelFlag& cancel) {
    auto lock = acquire_build_lock(request.home);
    // Failures that come before any stage runs are charged to the first stage, Toolchain.
    if (!lock) return stage_error(Stage::Toolchain, lock.error());

    const fs::path logs = request.home.path / home_names::logs;
    if (auto error = platform::create_folders(logs)) return stage_error(Stage::Toolchain, error.message());
    const fs::path log_path = logs / fmt::format("install-{}.log", unix_now());
    auto log = RunLog::create(log_path);
    if (!log) return stage_error(Stage::Toolchain, fmt::format("Cannot create the log: {}", log.error()));

    // Reset before the restore so that its log lines land in this run's fresh record.
    progress.reset(log_path);
    // A run killed between the two renames of the game's replacement left no game, only the
    // previous one moved aside. It goes back now rather than in the install stage, so that the
    // game can be played while this run works, and after it if an earlier stage fails. A failure
    // here is only logged: the install stage tries again and reports it.
    if (auto restored = restore_replaced_folder(progress, request.home.path / home_names::game); !restored)
        progress.push_log_line(restored.error());
    // The state is loaded only after the restore and under the lock, so no other launcher changes
    // it during the run.
    State state = load_state(request.home);
    const BuildTools tools = resolve_build_tools(request);
    PipelineRun run{request, tools, state, *log, progress, cancel};
    StageStatus result = run_stages(run);
    // Closed here so that the log reaches the disk before the outcome is set and before the lock
    // is released when `lock` goes out of scope.
    log->close();
    return result;
}

}  // namespace

Outcome outcome_of(const std::expected<void, StageError>& result) {
    if (result) return Outcome{Outcome::Kind::Done};
    // Cancellation is detected only by an exact match with cancelled_message.
    if (result.error().message == cancelled_message) return Outcome{Outcome::Kind::Cancelled};
    return Outcome{Outcome::Kind::Failed, result.error().message, failure_message(result.error().message),
                   failure_hint(result.error().stage, result.error().message), result.error().stage};
}

void run_pipeline(const BuildRequest& request, BuildProgress& progress, const CancelFlag& cancel,
                  RepaintCallback repaint) {
    ProgressReporter reporter(progress, std::move(repaint));
    // The outcome is stored last, once the locked run and its log are finished.
    reporter.set_outcome(outcome_of(run_locked(request, reporter, cancel)));
}

}  // namespace palmshore
