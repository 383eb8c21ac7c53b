/*
 * Runs CMake's build mode on the native build folder with the request's job count, with step
 * counting turned on.
 */
#include "pipeline/stage_build.h"

#include "pipeline/run_logged.h"

namespace palmshore {

std::vector<std::string> cmake_build_args(const BuildRequest& request) {
    // For example, jobs 8 gives "--parallel 8".
    return {"--build", forward_slashes(native_build_folder(request.home)), "--target", "PalmshoreNative", "--parallel",
            std::to_string(request.jobs)};
}

Status run_build_stage(PipelineRun& run) {
    platform::ChildCommand command = tool_command(run.tools.cmake, run.tools);
    command.arguments = cmake_build_args(run.request);
    command.working_dir = run.request.source_dir;
    if (auto ran = run_logged_with_steps(command, run.log, run.progress, run.cancel); !ran) return ran;
    // false here, as on the configure path that runs its child, where true marks a skipped stage.
    run.progress.stage_done(Stage::Build, false);
    return {};
}

}  // namespace palmshore
