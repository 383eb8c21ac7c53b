// The console form of a disc report: nine labelled lines, labels padded to 14 columns.
#pragma once

#include <string>

#include "disc/check_disc.h"

namespace palmshore::disc {

// `seconds` is how long the check took.
std::string disc_report_text(const DiscReport& report, double seconds);

}  // namespace palmshore::disc
