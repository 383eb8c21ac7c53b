// What the build plan tells before a build: what is still to download, how long the build takes
// on this PC and how much disk it needs. Worked out from the pinned downloads' pin files, so that
// a home that already holds the tools is told it downloads nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "data_folder/home.h"
#include "gui/language.h"
#include "manifest/entry.h"
#include "system_check/pc_report.h"

namespace palmshore {

struct BuildPlan {
    bool dev_toolchain = false;
    std::size_t missing = 0;               // entries whose folder is not up to date
    std::uint64_t missing_bytes = 0;       // their sizes, where they give one
    bool missing_without_size = false;     // one of them gives none
    std::uint64_t jobs = 4;                // the PC check's, or 4 before any check
    std::uint64_t minutes = 0;
    std::uint64_t disk_bytes = 0;          // the disc's game data and the build
    std::filesystem::path home;
};

// `pc` may be null (no check in this run yet); `data_bytes` is the disc's game data, 0 unknown.
BuildPlan plan_build(const Home& home, std::span<const Entry> manifest, bool dev_toolchain, const PcReport* pc,
                     std::uint64_t data_bytes);

// The values of the plan's rows "Download", "Time" and "Disk".
std::string plan_download_text(const BuildPlan& plan, Language language);
std::string plan_time_text(const BuildPlan& plan, Language language);
std::string plan_disk_text(const BuildPlan& plan, Language language);

}  // namespace palmshore
