// Placeholder until the child runner lands: every program of the build fails to start.
#include "pipeline/run_logged.h"

namespace palmshore {

Status run_logged(const platform::ChildCommand&, RunLog&, ProgressReporter&, const CancelFlag&) {
    return fail("Running the build's programs is not in this build yet.");
}

Status run_logged_with_steps(const platform::ChildCommand&, RunLog&, ProgressReporter&, const CancelFlag&) {
    return fail("Running the build's programs is not in this build yet.");
}

}  // namespace palmshore
