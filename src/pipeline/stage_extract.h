// Stage 1: the game data of the user's disc, in home/disc/<game id>.
//
// The disc is checked again (the window checked it before, but the file may have changed since),
// and extracted through a staging sibling that replaces the disc folder only once it is
// complete, so the folder is always a whole extraction of one image. Skipped when the image's
// path, size, last-write time and main.dol digest match the stage's record and sys/fst.bin is
// still there.
//
// Errors: the disc check's messages; the verdict's sentence for a disc that is not supported;
// the system's reason when the image's metadata cannot be read or a leftover staging folder
// cannot be removed; the extraction's and replace_path's messages; "Cancelled.".
#pragma once

#include "pipeline/pipeline_run.h"

namespace palmshore {

// Runs the stage after set_stage, records it and saves the state.
[[nodiscard]] Result<ExtractedDisc> run_extract_stage(PipelineRun& run);

}  // namespace palmshore
