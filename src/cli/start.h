#pragma once

#include <string>
#include <vector>

#include "cli/options.h"
#include "data_folder/home.h"
#include "data_folder/source_decision.h"

namespace palmshore {

// From the parsed command line to the window or one console command; returns the exit status:
// 0 success, 1 a failed or unknown command or a window that could not open, 2 a bad command line.
int run_launcher(const std::vector<std::string>& arguments);

// Where this run takes the game's code from.
SourceDecision decide_source(const LaunchOptions& options, const Home& home);

}  // namespace palmshore
