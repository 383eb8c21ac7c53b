// A launcher started in the background, for the tests that stop it half-way (kill -9, Ctrl+C)
// or start a second one beside it; and a look at which of its tools are still running.
//
//   BackgroundRun run(program, {"--home", home, "install", image}, options);
//   run.wait_for_err("== Translating the game code", 60s);
//   run.signal_group(SIGINT);                 // what Ctrl+C in a terminal does
//   run.wait(30s);
//   EXPECT_TRUE(processes_with_env(marker).empty());
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_program.h"

namespace palmshore::testing {

struct BackgroundOptions {
    ProgramOptions program;
    // The largest file the program may write (RLIMIT_FSIZE); a larger write fails with EFBIG,
    // the way a full disk makes it fail with ENOSPC.
    std::optional<std::uint64_t> max_file_size;
};

class BackgroundRun {
public:
    // Starts `program` as the leader of a new process group, its output going to files.
    BackgroundRun(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const BackgroundOptions& options = {});
    ~BackgroundRun();
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    pid_t pid() const { return pid_; }
    std::string err() const;
    // True once the error stream holds `text`; false when the program ended first or time ran out.
    bool wait_for_err(std::string_view text, std::chrono::milliseconds timeout);
    void signal(int number) const;
    // To the whole group, as a terminal sends Ctrl+C to its foreground job.
    void signal_group(int number) const;
    // Waits for the program to end (killing its group after `timeout`); status -1 when a signal
    // ended it.
    ProgramRun wait(std::chrono::seconds timeout);

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

// The processes (other than this one) whose environment holds `entry` ("NAME=value").
std::vector<pid_t> processes_with_env(std::string_view entry);

// Waits until no process holds `entry`; gives the ones still there after `timeout`.
std::vector<pid_t> wait_until_gone(std::string_view entry, std::chrono::milliseconds timeout);

}  // namespace palmshore::testing
