// Running a helper program just to read what it prints, such as `dotnet --list-runtimes`.
//
// The program gets an empty standard input and no console window; its error stream is thrown
// away and its exit status is not looked at. This is deliberately small: the build's own child
// runner streams lines, reports exit codes and handles cancellation.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

namespace palmshore::platform {

struct OutputLimits {
    // A program still running after this long is ended and reported as std::errc::timed_out,
    // so a hung helper cannot hang its caller.
    std::chrono::milliseconds time_limit{60'000};
    // Output beyond this many bytes is read and dropped, so a runaway program cannot fill memory.
    std::size_t max_bytes = 1 << 20;
};

// Starts `program` (a full path; no search) with `arguments`, waits for it to end and gives its
// standard output as raw bytes. Errors: the system's reason when the program cannot be started,
// std::errc::timed_out when it outlives the time limit.
std::expected<std::string, std::error_code> run_for_output(const std::filesystem::path& program,
                                                           std::span<const std::string> arguments,
                                                           const OutputLimits& limits = {});

}  // namespace palmshore::platform
