// The console's two streams: results a caller would capture go to standard output; progress,
// log lines and errors to standard error. Failures to write are not reported.
#pragma once

#include <string_view>

namespace palmshore {

void print_out(std::string_view text);
void print_err(std::string_view text);

}  // namespace palmshore
