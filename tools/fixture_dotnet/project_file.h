// The translator's project manifest (projects/lagoon/manifest.yml as the launcher derived it):
// the few paths the test translator uses. Relative paths count from workspace_root, and
// workspace_root from the manifest's folder.
#pragma once

#include <filesystem>

namespace fixture {

struct Project {
    std::filesystem::path workspace_root;
    std::filesystem::path output_root;     // output.root: the generated folder
    std::filesystem::path base_manifest;
};

// Fails (exit code 1) with the manifest's path when a path is missing or the workspace is not a
// source checkout.
Project read_project(const std::filesystem::path& manifest);

}  // namespace fixture
