/*
 * Reads the pid and start-time pairs that a fixture tree writes, polls until enough of them
 * appear, and checks each one against /proc to tell a live process from one that ended, is a
 * zombie, or was replaced by a later process with the same id. wait_for_processes rereads the
 * whole file on every poll, so a file still being written simply counts fewer entries.
 */
#include "process_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace palmshore::testing {

std::vector<FixtureProcess> read_pid_file(const std::filesystem::path& file) {
    std::vector<FixtureProcess> processes;
    std::ifstream in(file);
    // One record is reused for every pair. Reading stops at the first pair that fails to parse, so
    // a half-written last line is dropped. A missing file yields an empty list.
    FixtureProcess process;
    while (in >> process.pid >> process.start_time) processes.push_back(process);
    return processes;
}

bool wait_for_processes(const std::filesystem::path& file, std::size_t count, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (read_pid_file(file).size() < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool is_running(const FixtureProcess& process) {
    // Plain reads: a process that ends while its stat file is read makes the read fail (ESRCH),
    // which a stream would throw as an exception.
    const int fd = ::open(("/proc/" + std::to_string(process.pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[1024];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (got <= 0) return false;
    const std::string stat(buffer, static_cast<std::size_t>(got));
    // The name in parentheses may itself hold spaces or ')', so the last ')' is searched, and +2
    // skips ") " to start at the state field.
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos) return false;
    std::istringstream fields(stat.substr(name_end + 2));
    std::string field;
    std::vector<std::string> values;
    while (fields >> field) values.push_back(field);
    // values[0] is field 3 (the state); the start time is field 22.
    if (values.size() < 20 || values[0] == "Z" || values[0] == "X") return false;
    // Start times are compared as text, exactly as the pid file recorded them.
    return values[19] == process.start_time;
}

std::string still_running(const std::vector<FixtureProcess>& processes) {
    std::string running;
    for (const FixtureProcess& process : processes)
        if (is_running(process)) running += std::to_string(process.pid) + " ";
    return running;
}

}  // namespace palmshore::testing
