/*
 * Brings the pinned build tools and library sources into the home, then the game's source package;
 * with dev_toolchain it only checks that the checkout's tool paths exist. run_toolchain_stage
 * fingerprints every manifest entry by name and pin, keeps the entries whose folder does not match
 * its pin, and fetches each in turn through fetch_entry. fetch_entry downloads, unpacks and
 * deletes the archive, while overall_download folds the per-entry byte counts into one figure
 * across all outstanding entries. The source package comes last, with its own progress from
 * source_progress.
 */
#include "pipeline/stage_toolchain.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "download/download.h"
#include "download/source_package.h"
#include "download/unpack.h"
#include "manifest/manifest.h"
#include "pipeline/fingerprint.h"
#include "platform/folders.h"
#include "util/file_ops.h"
#include "util/format_size.h"
#include "util/path_text.h"

namespace palmshore {
namespace fs = std::filesystem;

namespace {

// The fingerprint is the three paths as text, not their contents, and it is built before the check
// because it does not depend on it.
Result<std::string> check_dev_toolchain(const BuildTools& tools) {
    const std::string compilers = forward_slashes(tools.compiler_bin);
    const std::string deps = forward_slashes(tools.deps);
    const std::string cmake = forward_slashes(tools.cmake);
    std::string print = fingerprint({{"dev", compilers}, {"deps", deps}, {"cmake", cmake}});
    for (const fs::path* path : {&tools.compiler_bin, &tools.deps, &tools.cmake}) {
        // A path whose kind cannot be read counts as missing, so a read error also fails the
        // stage.
        if (platform::target_kind(*path).value_or(platform::EntryKind::missing) == platform::EntryKind::missing)
            return fail(fmt::format("Development toolchain not found: {}", path_text(*path)));
    }
    return print;
}

// One download's progress as the whole stage's: the size of the single source package.
DownloadProgress source_progress(ProgressReporter& progress, const std::string& name) {
    // The name is captured by value because the returned callback outlives this call, and
    // `progress` must outlive it too. With an unknown total, whole is max(bytes, 1), so 0 bytes
    // reads 0 of 1 and 40 bytes reads 40 of 40.
    return [&progress, name](std::uint64_t bytes, bool known, std::uint64_t total) {
        const std::uint64_t whole = known ? total : std::max<std::uint64_t>(bytes, 1);
        progress.set_progress(bytes, whole, {"progress.download", {{"name", name}, {"done", Bytes{bytes}}, {"total", Bytes{whole}}}});
    };
}

Status fetch_entry(PipelineRun& run, const Entry& entry, std::uint64_t done, std::uint64_t total) {
    // Checked before each entry, so a cancel between two downloads starts no new one.
    if (is_cancelled(run.cancel)) return fail(cancelled_message);
    run.progress.push_log_line(fmt::format("Downloading {}\u2026", entry.name));
    auto brought = bring_archive(run.request.home, entry, run.cancel,
                                 [&](std::uint64_t bytes, bool, std::uint64_t) {
                                     // Worked example: with done 300, bytes 50 and total 1000, the
                                     // bar shows 350 of 1000.
                                     auto overall = overall_download(entry.name, done, bytes, total);
                                     run.progress.set_progress(overall.bytes, overall.total, std::move(overall.detail));
                                 });
    if (!brought) return fail(brought.error());
    run.progress.push_log_line(fmt::format("Unpacking {}\u2026", entry.name));
    if (auto unpacked = unpack_pinned(entry, *brought, entry_target(run.request.home, entry), run.cancel); !unpacked)
        return unpacked;
    (void)remove_path(*brought);
    return {};
}

}  // namespace

OverallDownload overall_download(std::string_view name, std::uint64_t done, std::uint64_t bytes, std::uint64_t total) {
    const std::uint64_t so_far = done + bytes;
    // A total of 0 gives 1.0 rather than a division by zero. Otherwise done 200 with bytes 50 over
    // a total of 500 gives 0.5.
    const double fraction = total == 0 ? 1.0 : static_cast<double>(so_far) / static_cast<double>(total);
    return {fraction,
            {"progress.download_about", {{"name", name}, {"done", Bytes{so_far}}, {"total", Bytes{total}}}},
            so_far, total};
}

Result<std::string> run_toolchain_stage(PipelineRun& run) {
    const std::vector<Entry> entries = load_manifest();
    if (run.request.dev_toolchain) {
        auto print = check_dev_toolchain(run.tools);
        if (!print) return print;
        run.progress.stage_done(Stage::Toolchain, true);
        return print;
    }

    std::vector<FingerprintPair> pairs;
    // The fingerprint comes from the pins alone. Whether the files are really present is decided
    // by is_up_to_date below, on every run.
    for (const Entry& entry : entries) pairs.push_back({entry.name, entry.sha256});
    std::string print = fingerprint(pairs);

    std::vector<const Entry*> outstanding;
    std::uint64_t total = 0;
    for (const Entry& entry : entries) {
        if (is_up_to_date(entry_target(run.request.home, entry), entry.sha256)) continue;
        outstanding.push_back(&entry);
        // Only outstanding entries add to total, so the bar covers what this run fetches. It does
        // not cover the whole manifest.
        total += entry_size_estimate(entry);
    }
    std::uint64_t done = 0;
    for (const Entry* entry : outstanding) {
        if (auto fetched = fetch_entry(run, *entry, done, total); !fetched) return fail(fetched.error());
        // done advances by the estimate, not by the bytes actually received, so it stays in the
        // same units as total.
        done += entry_size_estimate(*entry);
    }

    bool source_was_current = true;
    if (run.request.source_entry) {
        const Entry& pin = *run.request.source_entry;
        // This is read before fetch_source, because the fetch brings the folder up to date and
        // would hide whether it already was.
        source_was_current = is_up_to_date(run.request.source_dir, pin.sha256);
        auto fetched = fetch_source(
            run.request.home, run.cancel, [&](std::string_view line) { run.progress.push_log_line(std::string(line)); },
            source_progress(run.progress, pin.name));
        if (!fetched) return fail(fetched.error());
    }
    // True only when no entry was fetched and the source package already matched its pin.
    run.progress.stage_done(Stage::Toolchain, outstanding.empty() && source_was_current);
    return print;
}

}  // namespace palmshore
