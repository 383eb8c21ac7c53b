// Starting a program that outlives the launcher: the installed game.
#pragma once

#include <filesystem>
#include <system_error>

namespace palmshore::platform {

// Starts `program` with no arguments, the launcher's environment and `working_dir` as its
// current folder, and returns as soon as it runs; it is never waited for.
// - Windows: outside the launcher's kill-on-close job (CREATE_BREAKAWAY_FROM_JOB), so that it
//   survives the launcher; only when the job the launcher runs in refuses breakaway
//   (ERROR_ACCESS_DENIED) is it started once more inside it, any other failure is reported. It
//   gets the system's default error mode, so that its crashes are reported as usual.
// - POSIX: in a session of its own, outside the launcher's process group and below no watchdog,
//   with its standard handles on the null device; it is not the launcher's child, so it leaves no
//   zombie behind while the window stays open.
std::error_code start_detached(const std::filesystem::path& program, const std::filesystem::path& working_dir);

}  // namespace palmshore::platform
