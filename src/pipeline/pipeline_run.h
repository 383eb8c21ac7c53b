// What the stages of one pipeline run share: the request, the resolved tools, the state being
// built up, the run log, the progress record and the cancel flag; and the folders of the home
// that more than one stage reads.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "data_folder/state.h"
#include "pipeline/build_progress.h"
#include "pipeline/build_request.h"
#include "pipeline/build_tools.h"
#include "pipeline/run_log.h"
#include "util/cancel.h"
#include "util/result.h"

namespace palmshore {

struct PipelineRun {
    const BuildRequest& request;
    const BuildTools& tools;
    State& state;
    RunLog& log;
    ProgressReporter& progress;
    const CancelFlag& cancel;

    // Stores a stage's record and saves the whole state. Error: the save's message.
    [[nodiscard]] Status record(std::string_view key, std::string fingerprint);
    // Drops a stage's record from the saved state before the stage changes what the record
    // vouches for. Otherwise a run killed half-way would leave the old record beside changed
    // output, and a later run whose inputs match the old record again would skip the stage over
    // output that belongs to other inputs. Saves only when there was a record.
    [[nodiscard]] Status forget(std::string_view key);
};

// Where a run extracted the disc and what the later stages need to know of it.
struct ExtractedDisc {
    std::filesystem::path folder;  // home/disc/<game id>
    std::string main_dol_sha256;
};

// home/build/generated: the translator's output.
std::filesystem::path generated_folder(const Home& home);
// home/build/native: CMake's build folder.
std::filesystem::path native_build_folder(const Home& home);

}  // namespace palmshore
