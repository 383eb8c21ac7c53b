// The verdicts of the PC check: pure functions of a PcFacts record.
//
//   build_pc_report   the six items and the job counts for one set of facts; `extra_bytes` is
//                     the space the caller knows it needs on top of the fixed allowance (the
//                     disc's game data when a disc has been read, else 0).
//   estimated_first_build_minutes   the rough length of a first build with `jobs` jobs.
#pragma once

#include <cstdint>

#include "system_check/pc_facts.h"
#include "system_check/pc_report.h"

namespace palmshore {

// Space that a full build needs in the home besides the disc's data: 2300 MiB.
inline constexpr std::uint64_t disk_allowance_bytes = 2300ull << 20;

PcReport build_pc_report(const PcFacts& facts, std::uint64_t extra_bytes);

// The details of the "Smart App Control" item, which the window shows in its own language.
namespace smart_app_control_details {
inline constexpr const char* on =
    "On: it blocks the compiler that the build downloads, so the game cannot be built while it is on";
inline constexpr const char* evaluation = "Evaluation: it blocks nothing now, but Windows may turn it on later";
inline constexpr const char* off = "Off";
}  // namespace smart_app_control_details

unsigned estimated_first_build_minutes(unsigned jobs);

}  // namespace palmshore
