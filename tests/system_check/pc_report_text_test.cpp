/*
 * Checks the plain-text form of a PC report. Each item gets one line with a bracketed status tag
 * and a label padded to a fixed width. A last line follows with the job count, the shard count and
 * a build-time estimate that depends on the job count.
 */
#include "system_check/pc_report_text.h"

#include <string>

#include <gtest/gtest.h>

namespace palmshore {
namespace {

// Labels are padded to twelve characters, so every detail starts in the same column. Fail is
// written in capitals, ok and warn in lower case, each padded inside the brackets to the same
// width.
TEST(PcReportText, OneLinePerItemThenTheJobsLine) {
    PcReport report;
    report.items = {
        {"Windows", ItemStatus::Ok, "Windows 11 (build 22631)"},
        {"Processor", ItemStatus::Fail, "This processor is too old (no SSE4.2)"},
        {"Memory", ItemStatus::Warn, "4 GB: the build will use fewer parallel jobs and take longer"},
        {"Disk space", ItemStatus::Ok, "50.0 GB free, about 2.2 GB needed"},
        {"Graphics", ItemStatus::Ok, "Direct3D 12 or Vulkan; the game picks one when it starts"},
        {".NET", ItemStatus::Ok, ".NET Runtime 9.0.0"},
    };
    report.jobs = 4;
    report.shards = 3;
    EXPECT_EQ(pc_report_text(report),
              "[ok  ] Windows     Windows 11 (build 22631)\n"
              "[FAIL] Processor   This processor is too old (no SSE4.2)\n"
              "[warn] Memory      4 GB: the build will use fewer parallel jobs and take longer\n"
              "[ok  ] Disk space  50.0 GB free, about 2.2 GB needed\n"
              "[ok  ] Graphics    Direct3D 12 or Vulkan; the game picks one when it starts\n"
              "[ok  ] .NET        .NET Runtime 9.0.0\n"
              "jobs: 4 (translated shards: 3), estimated first build: ~11 min\n");
}

TEST(PcReportText, EstimateShrinksWithJobs) {
    struct Case {
        unsigned jobs;
        const char* line;
    };
    // Zero jobs estimates the same as one job. The estimate stops falling at about 4 minutes from
    // 30 jobs on, and the largest unsigned count neither overflows nor changes it. A report whose
    // shard count was never set shows 1 shard.
    const Case cases[] = {
        {0, "jobs: 0 (translated shards: 1), estimated first build: ~33 min\n"},
        {1, "jobs: 1 (translated shards: 1), estimated first build: ~33 min\n"},
        {4, "jobs: 4 (translated shards: 1), estimated first build: ~11 min\n"},
        {7, "jobs: 7 (translated shards: 1), estimated first build: ~8 min\n"},
        {8, "jobs: 8 (translated shards: 1), estimated first build: ~7 min\n"},
        {30, "jobs: 30 (translated shards: 1), estimated first build: ~4 min\n"},
        {31, "jobs: 31 (translated shards: 1), estimated first build: ~4 min\n"},
        {4294967295u, "jobs: 4294967295 (translated shards: 1), estimated first build: ~4 min\n"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.jobs);
        PcReport report;
        report.jobs = row.jobs;
        EXPECT_EQ(pc_report_text(report), row.line);
    }
}

}  // namespace
}  // namespace palmshore
