// The processes a child_fixture tree wrote into its pid file, and whether they still run.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace palmshore::testing {

struct FixtureProcess {
    int pid = 0;
    std::string start_time;  // tells a process from a later one that reuses its id
};

std::vector<FixtureProcess> read_pid_file(const std::filesystem::path& file);

// Waits until the file lists `count` processes; false after `limit`.
bool wait_for_processes(const std::filesystem::path& file, std::size_t count,
                        std::chrono::milliseconds limit = std::chrono::seconds(30));

// Running: it exists, is the same process, and is not a zombie waiting to be reaped.
bool is_running(const FixtureProcess& process);

// The processes of the list that still run, as text for a failure message ("" when none).
std::string still_running(const std::vector<FixtureProcess>& processes);

}  // namespace palmshore::testing
