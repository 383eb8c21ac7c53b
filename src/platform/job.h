// The launcher's job: every build tool it starts ends when the launcher ends, however it ends.
#pragma once

namespace palmshore::platform {

// Called once at start, before any other thread exists. On Windows the process joins a
// kill-on-close job object that allows breakaway (the game breaks away so that it outlives the
// launcher). On POSIX it forks the small spawn service that build tools start under (see
// platform/child_process.h); forking now, while the launcher is small and has one thread, keeps
// that service cheap. A launcher that skips this still works: the service then starts with the
// first build tool. Failures are ignored: the launcher then runs without a job.
void join_launcher_job();

}  // namespace palmshore::platform
