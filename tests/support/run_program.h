// Runs a real program the way a user would and captures what it prints.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace palmshore::testing {

struct ProgramRun {
    int status = -1;        // exit status; -1 when it was killed by a signal or timed out
    std::string out;        // standard output
    std::string err;        // standard error
};

struct ProgramOptions {
    std::filesystem::path working_folder;                       // empty: the test's own
    std::map<std::string, std::optional<std::string>> env;      // set (value) or unset (nullopt)
    std::chrono::seconds timeout{120};                          // killed after this
    bool output_closed = false;  // standard output is a pipe whose reader has gone, as in `prog | head -0`
    // Asked about ten times a second while the program runs: true kills it, as a timeout does.
    // Lets a test end a program at a moment it can see, whatever the machine's speed.
    std::function<bool()> kill_when;
};

ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       const ProgramOptions& options = {});

// The launcher built by this tree.
inline std::filesystem::path launcher_path() { return PALMSHORE_LAUNCHER_EXE; }

ProgramRun run_launcher(const std::vector<std::string>& arguments, const ProgramOptions& options = {});

}  // namespace palmshore::testing
