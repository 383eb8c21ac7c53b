// Runs one program of the build: its command line and every line it prints go to the run log and
// to the progress record, the cancel flag ends its whole process tree, and its end becomes success
// or one message.
//
// Errors: "Cannot start {program}: {reason}" (naming what blocked it when Windows says so, see
// pipeline/start_failure.h); "{program}: {reason}" when its end cannot be waited
// for; "Cancelled." when the cancel flag ended it; "{file name} failed (exit code {code})." for a
// non-zero exit code (signed 32-bit; on POSIX a death by signal N is 128 + N, as shells report it).
#pragma once

#include "pipeline/build_progress.h"
#include "pipeline/run_log.h"
#include "platform/child_command.h"
#include "util/cancel.h"
#include "util/result.h"

namespace palmshore {

[[nodiscard]] Status run_logged(const platform::ChildCommand& command, RunLog& log,
                                ProgressReporter& progress, const CancelFlag& cancel);

// The same, and Ninja's "[done/total]" status lines become the stage's progress
// ("{done} of {total} steps").
[[nodiscard]] Status run_logged_with_steps(const platform::ChildCommand& command, RunLog& log,
                                           ProgressReporter& progress, const CancelFlag& cancel);

}  // namespace palmshore
