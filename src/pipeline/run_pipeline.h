// The build from a disc image to an installed game, in six stages on the calling thread.
//
// run_pipeline takes the home's build lock for the whole run (a second launcher building into the
// same home fails at once), opens logs/install-{seconds}.log, loads the state, resolves the tools
// and runs the stages in order; a stage whose inputs match its record is skipped, so a run that
// stopped half-way resumes where it stopped. It returns nothing: the outcome is stored in the
// progress record, followed by one more repaint.
//
// `cancel` is read by every long step; a cancelled run ends with the outcome Cancelled. The
// repaint callback is called after every change of the record, from the calling thread, without
// the record's lock held.
#pragma once

#include <expected>
#include <string>

#include "pipeline/build_progress.h"
#include "pipeline/build_request.h"
#include "pipeline/stage.h"
#include "util/cancel.h"

namespace palmshore {

// A failure inside a run: the stage it belongs to and its message.
struct StageError {
    Stage stage;
    std::string message;
};

// Nothing: Done. "Cancelled.": Cancelled. Anything else: Failed with the stage's hint.
Outcome outcome_of(const std::expected<void, StageError>& result);

void run_pipeline(const BuildRequest& request, BuildProgress& progress, const CancelFlag& cancel,
                  RepaintCallback repaint);

}  // namespace palmshore
