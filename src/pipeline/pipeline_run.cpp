#include "pipeline/pipeline_run.h"

#include "data_folder/home.h"

namespace palmshore {

Status PipelineRun::record(std::string_view key, std::string fingerprint) {
    auto [entry, added] = state.stages.try_emplace(std::string(key), fingerprint);
    // A skipped stage records what the file already says; writing it again would only cost two
    // flushes to the disk per stage on every run.
    if (!added && entry->second == fingerprint) return {};
    entry->second = std::move(fingerprint);
    return save_state(request.home, state);
}

Status PipelineRun::forget(std::string_view key) {
    if (state.stages.erase(std::string(key)) == 0) return {};
    return save_state(request.home, state);
}

std::filesystem::path generated_folder(const Home& home) { return home.path / home_names::build / "generated"; }

std::filesystem::path native_build_folder(const Home& home) { return home.path / home_names::build / "native"; }

}  // namespace palmshore
