// Stage 3: CMake configures the game's project in home/build/native with the pinned compilers,
// the translator's output and the pinned library sources (FetchContent kept offline), and with
// the package's profile data when it carries one. Skipped when the argument list and the
// translation are unchanged and build.ninja exists. The build folder is kept, so a new configure
// keeps what CMake already knows, unless its cache belongs to another place, which CMake would
// refuse forever: then the folder is removed first.
//
// Errors: "Cannot delete {build folder}: {reason}"; the child runner's messages.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/pipeline_run.h"

namespace palmshore {

// The library sources, each a folder directly inside BuildTools::deps, in the order CMake gets them.
inline constexpr std::string_view library_sources[] = {"SDL",  "abseil-cpp", "dawn_prebuilt", "fmt",    "freetype",
                                                       "imgui", "libusb",    "png",           "sqlite3", "tracy",
                                                       "xxhash", "zlib",     "zstd"};

// The compiler flags that use the package's profile data: the file's path and the first 12
// characters of its digest, so new profile data reaches every compile. Nothing when the file
// cannot be opened or read (the game is then built without it).
std::optional<std::string> profile_flags(const std::filesystem::path& profile_data);

// CMake's configure arguments: 33, and 35 with profile flags.
std::vector<std::string> cmake_configure_args(const BuildRequest& request, const BuildTools& tools,
                                              const std::optional<std::string>& profile);

// True when `build_folder` holds a CMake cache made for another build folder or another source
// folder (the home was moved, or the build switched between the source package and a checkout).
// CMake refuses such a cache on every later run, so the stage starts the folder afresh instead.
bool cache_made_elsewhere(const std::filesystem::path& build_folder, const std::filesystem::path& source_folder);

// Runs the stage after set_stage; gives its fingerprint once stage_done has been called.
[[nodiscard]] Result<std::string> run_configure_stage(PipelineRun& run, const std::string& translate_fingerprint);

}  // namespace palmshore
