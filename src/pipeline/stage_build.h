// Stage 4: CMake drives Ninja to build the game's target with the PC's job count. Never skipped:
// Ninja itself knows what is up to date, and its "[done/total]" lines become the stage's progress.
//
// Errors: the child runner's messages.
#pragma once

#include <string>
#include <vector>

#include "pipeline/pipeline_run.h"

namespace palmshore {

std::vector<std::string> cmake_build_args(const BuildRequest& request);

// Runs the stage after set_stage, up to stage_done. Records nothing.
[[nodiscard]] Status run_build_stage(PipelineRun& run);

}  // namespace palmshore
