// Starting a program that outlives the launcher: the installed game.
#pragma once

#include <filesystem>
#include <system_error>

namespace palmshore::platform {

// Starts `program` with no arguments, the launcher's environment and `working_dir` as its
// current folder, and returns as soon as it runs; it is never waited for.
// - Windows: outside the launcher's kill-on-close job (CREATE_BREAKAWAY_FROM_JOB), so that it
//   survives the launcher; when the job the launcher runs in allows no breakaway, started once
//   more inside it. The error is that of the last attempt.
// - POSIX: in a session of its own, outside the launcher's process group and below no watchdog,
//   with its standard handles on the null device; it is not the launcher's child, so it leaves no
//   zombie behind while the window stays open.
std::error_code start_detached(const std::filesystem::path& program, const std::filesystem::path& working_dir);

}  // namespace palmshore::platform
