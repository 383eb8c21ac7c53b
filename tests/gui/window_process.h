// The launcher's window as a running program: started in the background with an environment of
// the test's own, its error stream collected, ended when the test is done.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace palmshore::testing {

class WindowProcess {
public:
    WindowProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const std::map<std::string, std::optional<std::string>>& env);
    ~WindowProcess();
    WindowProcess(const WindowProcess&) = delete;
    WindowProcess& operator=(const WindowProcess&) = delete;

    // The exit status once it has ended by itself within `limit`; nothing while it runs.
    std::optional<int> wait(std::chrono::milliseconds limit);
    bool running();
    std::string error_output();
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    int err_fd_ = -1;
    std::optional<int> status_;
    std::mutex mutex_;
    std::string err_;
    std::thread reader_;
};

}  // namespace palmshore::testing
