// What one build is asked to do: made by the window or by the install command, read by every
// stage of the pipeline.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "data_folder/home.h"
#include "manifest/entry.h"

namespace palmshore {

struct BuildRequest {
    // The release's source pin when the build uses home/source; nothing for a checkout.
    std::optional<Entry> source_entry;
    Home home;
    // home/source (holding or about to hold the source package), or the checkout.
    std::filesystem::path source_dir;
    std::filesystem::path image;
    std::uint64_t jobs = 1;    // parallel compile jobs
    std::uint64_t shards = 1;  // translated shards
    // Build with the checkout's own compilers and libraries and the CMake on PATH.
    bool dev_toolchain = false;
};

}  // namespace palmshore
