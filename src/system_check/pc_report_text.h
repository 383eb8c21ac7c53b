#pragma once

#include <string>

#include "system_check/pc_report.h"

namespace palmshore {

// The console form of a report: one "[status] label detail" line per item, then the jobs line
// with the estimate of the first build. Every line ends with a line end.
std::string pc_report_text(const PcReport& report);

}  // namespace palmshore
