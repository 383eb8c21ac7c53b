/*
 * Estimates a build before it starts. It counts the manifest entries whose target folder lacks a
 * matching pin and sums their sizes, then derives a time from the job count and a disk figure from
 * the game data. The three text functions turn the plan into the values of its rows in the chosen
 * language.
 */
#include "gui/build_plan.h"

#include <algorithm>

#include "download/unpack.h"
#include "gui/texts.h"
#include "util/path_text.h"

namespace palmshore {
namespace {

// What a build adds beside the disc's game data: the tools, the translated code and the objects.
constexpr std::uint64_t build_bytes = 2300ull * 1024 * 1024;

}  // namespace

BuildPlan plan_build(const Home& home, std::span<const Entry> manifest, bool dev_toolchain, const PcReport* pc,
                     std::uint64_t data_bytes) {
    BuildPlan plan;
    plan.dev_toolchain = dev_toolchain;
    plan.home = home.path;
    for (const Entry& entry : manifest) {
        // The entry's sha256 is the pin its unpacked folder carries, so a folder already stamped
        // with it counts as present.
        if (is_up_to_date(entry_target(home, entry), entry.sha256)) continue;
        ++plan.missing;
        if (entry.size) plan.missing_bytes += *entry.size;
        else plan.missing_without_size = true;
    }
    plan.jobs = pc != nullptr ? pc->jobs : 4;
    const std::uint64_t jobs = std::max<std::uint64_t>(plan.jobs, 1);
    // Thirty minutes spread over the jobs, rounded up, plus three: 4 jobs gives 8 + 3 = 11, and 0
    // jobs is counted as 1, giving 33.
    plan.minutes = (30 + jobs - 1) / jobs + 3;
    plan.disk_bytes = data_bytes + build_bytes;
    return plan;
}

std::string plan_download_text(const BuildPlan& plan, Language language) {
    if (plan.dev_toolchain) return texts::nothing_to_download_dev.in(language);
    if (plan.missing == 0) return texts::nothing_to_download.in(language);
    // One entry without a size switches to the plan.download_more text, since the summed size then
    // leaves that entry out.
    return render_text(plan.missing_without_size ? "plan.download_more" : "plan.download", language,
                       {{"size", Bytes{plan.missing_bytes}}});
}

std::string plan_time_text(const BuildPlan& plan, Language language) {
    return render_text("plan.time", language, {{"minutes", plan.minutes}, {"jobs", plan.jobs}});
}

std::string plan_disk_text(const BuildPlan& plan, Language language) {
    return render_text("plan.disk", language, {{"size", Bytes{plan.disk_bytes}}, {"folder", path_text(plan.home)}});
}

}  // namespace palmshore
