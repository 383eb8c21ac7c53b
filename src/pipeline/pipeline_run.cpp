#include "pipeline/pipeline_run.h"

#include "data_folder/home.h"

namespace palmshore {

Status PipelineRun::record(std::string_view key, std::string fingerprint) {
    // Saved even when a skipped stage records what the file already says: a home that can no
    // longer be written then fails at the first stage, before anything runs.
    state.stages[std::string(key)] = std::move(fingerprint);
    return save_state(request.home, state);
}

Status PipelineRun::forget(std::string_view key) {
    if (state.stages.erase(std::string(key)) == 0) return {};
    return save_state(request.home, state);
}

std::filesystem::path generated_folder(const Home& home) { return home.path / home_names::build / "generated"; }

std::filesystem::path native_build_folder(const Home& home) { return home.path / home_names::build / "native"; }

}  // namespace palmshore
