#include "pipeline/stage_extract.h"

#include <system_error>

#include <fmt/format.h>

#include "disc/check_disc.h"
#include "disc/extract.h"
#include "disc/extract_progress.h"
#include "pipeline/fingerprint.h"
#include "pipeline/replaced_folder.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "util/file_ops.h"
#include "util/path_text.h"

namespace palmshore {
namespace fs = std::filesystem;

Result<ExtractedDisc> run_extract_stage(PipelineRun& run) {
    const fs::path& image = run.request.image;
    run.progress.set_progress(0.0, Message("progress.checking_disc"));
    auto report = disc::check_disc(image);
    if (!report) return fail(report.error());
    if (report->verdict != disc::DiscVerdict::Supported) return fail(disc::verdict_text(*report));

    ExtractedDisc disc{run.request.home.path / home_names::disc / text_path(report->game_id),
                       report->main_dol_sha256};

    // The size and time from the platform's file facts, whose time is UTC: MinGW's last_write_time
    // goes through the C runtime's local time and moves by an hour when daylight saving starts or
    // ends, and every such change would extract the whole disc again. The facts describe a link
    // itself, so a linked image is described through the file it leads to.
    auto image_file = platform::is_link(image) ? platform::resolved_path(image)
                                               : std::expected<fs::path, std::error_code>(image);
    if (!image_file) return fail(image_file.error().message());
    auto facts = platform::entry_facts(*image_file);
    if (!facts) return fail(facts.error().message());
    const std::uint64_t size = facts->size;
    const std::int64_t seconds = facts->modified;

    const std::string absolute = forward_slashes(lexically_absolute(image));
    const std::string size_text = std::to_string(size);
    const std::string mtime_text = std::to_string(seconds < 0 ? 0 : seconds);
    std::string print = fingerprint(
        {{"image", absolute}, {"size", size_text}, {"mtime", mtime_text}, {"dol", disc.main_dol_sha256}});

    // A run killed between the two renames of its extraction left no disc folder, only the
    // previous one moved aside; the installed game reads it, so it goes back first. Its record
    // was dropped just before those renames, and a copy that comes back any other way vouches
    // for nothing: either way the stage runs.
    auto restored = restore_replaced_folder(run.progress, disc.folder);
    if (!restored) return fail(restored.error());
    remove_replaced_folder_leftovers(run.progress, disc.folder);

    if (!*restored && stage_is_current(run.state, "extract", print) &&
        platform::target_kind(disc.folder / "sys" / "fst.bin") == platform::EntryKind::file) {
        run.progress.stage_done(Stage::Extract, true);
    } else {
        const fs::path staging = path_with_suffix(disc.folder, ".staging");
        if (auto failed = remove_path(staging)) return fail(failed.message());
        auto sink = [&](std::uint64_t written, std::uint64_t total) {
            run.progress.set_progress(written, total, {"progress.extracting", {{"done", Bytes{written}}, {"total", Bytes{total}}}});
        };
        auto note = [&](std::string_view line) {
            run.log.write(fmt::format("{}\n", line));
            run.progress.push_log_line(std::string(line));
        };
        if (auto extracted = disc::extract_game_data(image, staging, sink, run.cancel, note); !extracted)
            return fail(extracted.error());
        // Only now does the stage change what the record vouches for: a failed extraction,
        // a damaged dump among them, leaves the earlier folder and its record as they were.
        if (auto forgotten = run.forget("extract"); !forgotten) return fail(forgotten.error());
        // Flushed before the swap: the record saved below must never vouch for files that a power
        // cut could still take back.
        if (auto placed = replace_path_durably(disc.folder, staging); !placed) return fail(placed.error());
        run.progress.stage_done(Stage::Extract, false);
    }
    if (auto saved = run.record("extract", std::move(print)); !saved) return fail(saved.error());
    return disc;
}

}  // namespace palmshore
