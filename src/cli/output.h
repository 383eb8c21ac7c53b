// The console's two streams: results a caller would capture go to standard output; progress,
// log lines and errors to standard error. Failures to write are not reported.
#pragma once

#include <string_view>

namespace palmshore {

void print_out(std::string_view text);
void print_err(std::string_view text);

// Progress lines end with "\r" so that the next one overwrites them. Before a message that is
// not progress (the "error: " line), this ends such a line, so that the message does not run on
// after it; it prints nothing when the error stream is at the start of a line.
void end_progress_line();

}  // namespace palmshore
