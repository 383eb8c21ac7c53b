// The launcher's job: every build tool it starts ends when the launcher ends, however it ends.
#pragma once

namespace palmshore::platform {

// Called once at start. On Windows the process joins a kill-on-close job object that allows
// breakaway (the game breaks away so that it outlives the launcher). On POSIX each child is put
// into a process group of the launcher's making when it is started, so there is nothing to set
// up here. Failures are ignored: the launcher then runs without a job.
void join_launcher_job();

}  // namespace palmshore::platform
