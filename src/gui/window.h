// The launcher window.
#pragma once

#include <filesystem>
#include <optional>

#include "cli/options.h"
#include "data_folder/home.h"
#include "data_folder/source_decision.h"
#include "util/result.h"

namespace palmshore {

struct WindowLaunch {
    const LaunchOptions& options;
    Home home;
    SourceDecision source;
    std::optional<std::filesystem::path> image;  // a disc image chosen on the command line
};

// Runs the window until it closes. The error is the system's reason why it could not open.
[[nodiscard]] Status run_window(const WindowLaunch& launch);

}  // namespace palmshore
