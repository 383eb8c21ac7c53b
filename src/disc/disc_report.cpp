/*
 * Formats a DiscReport as labelled console lines, one field per line, ending with the English
 * verdict.
 */
#include "disc/disc_report.h"

#include <fmt/format.h>

#include "util/format_size.h"
#include "util/path_text.h"

namespace palmshore::disc {

std::string disc_report_text(const DiscReport& report, double seconds) {
    std::string text;
    text += fmt::format("image:        {}\n", path_text(report.image));
    text += fmt::format("format:       {}\n", report.format);
    text += fmt::format("game id:      {}\n", report.game_id);
    text += fmt::format("title:        {}\n", report.title);
    text += fmt::format("revision:     {}\n", report.revision);
    text += fmt::format("main.dol:     {}\n", report.main_dol_sha256);
    text += fmt::format("game data:    {} files, {}\n", report.file_count, format_size(report.data_bytes));
    // The time is shown with one decimal place, for example 12.3 s.
    text += fmt::format("checked in:   {:.1f} s\n", seconds);
    // The default table is used, so an OtherGame verdict lists the built-in discs even if the
    // check used another table.
    text += fmt::format("verdict:      {}\n", verdict_text(report));
    return text;
}

}  // namespace palmshore::disc
