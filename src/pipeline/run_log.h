// The run log file of one build (logs/install-{secs}.log): the command line of every program the
// build starts and every line it prints. Writing it never fails the build: a full disk costs the
// log, not the game.
#pragma once

#include <optional>
#include <string>
#include <filesystem>
#include <string_view>

#include "platform/files.h"
#include "util/result.h"

namespace palmshore {

class RunLog {
public:
    // Creates the file empty, truncating one of the same name. Error: the system's reason.
    [[nodiscard]] static Result<RunLog> create(const std::filesystem::path& path);
    // A log that writes nowhere, for callers that keep none.
    RunLog() = default;
    RunLog(RunLog&& other) noexcept = default;
    RunLog& operator=(RunLog&& other) noexcept;
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;
    ~RunLog();

    // Appends the text as it is; errors are ignored. Writes are gathered in memory and reach the
    // file at 64 KiB, on flush() and on close(), so a chatty compiler costs few system calls.
    void write(std::string_view text);
    void flush();
    void close();

private:
    explicit RunLog(platform::OutputFile file) : file_(std::move(file)) {}
    std::optional<platform::OutputFile> file_;
    std::string pending_;
};

}  // namespace palmshore
