// The PC check: gathers the facts of this PC and judges them. Never fails: every problem is an
// item's status. Blocks while `dotnet --list-runtimes` runs; keeps no state, so several threads
// may check at once.
#pragma once

#include <cstdint>

#include "data_folder/home.h"
#include "system_check/pc_facts.h"
#include "system_check/pc_report.h"

namespace palmshore {

PcFacts gather_pc_facts(const Home& home);

// `extra_bytes`: the space needed on top of the fixed allowance (the disc's game data, or 0).
PcReport check_pc(const Home& home, std::uint64_t extra_bytes);

}  // namespace palmshore
