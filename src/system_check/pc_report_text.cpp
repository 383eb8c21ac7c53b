/*
 * Renders a PcReport as console text: one line per item, then a line with the job count, the shard
 * count and the estimated first build time.
 */
#include "system_check/pc_report_text.h"

#include <fmt/format.h>

#include "system_check/pc_rules.h"

namespace palmshore {

std::string pc_report_text(const PcReport& report) {
    std::string text;
    for (const PcItem& item : report.items)
        text += fmt::format("[{}] {:<11} {}\n", status_text(item.status), english(item.label), english(item.detail));
    text += fmt::format("jobs: {} (translated shards: {}), estimated first build: ~{} min\n", report.jobs,
                        report.shards, estimated_first_build_minutes(report.jobs));
    return text;
}

}  // namespace palmshore
