// The command line, parsed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "util/result.h"

namespace palmshore {

struct LaunchOptions {
    std::optional<std::string> home;       // --home DIR
    std::optional<std::string> workspace;  // --workspace DIR
    bool portable = false;                 // --portable
    bool dev_toolchain = false;            // --dev-toolchain
    bool play = false;                     // --play
    bool updated = false;                  // --updated: restarted by the launcher's own self-update
    bool version = false;                  // --version
    std::vector<std::string> arguments;    // the command (or an image path) and its arguments
};

// Options may stand anywhere, before or after the command. The error is the message to show
// above the usage text ("--home needs a folder", also for an empty value; "Unknown option --x").
Result<LaunchOptions> parse_arguments(const std::vector<std::string>& arguments);

}  // namespace palmshore
