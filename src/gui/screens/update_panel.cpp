// The offer of a newer launcher, on Ready under its heading and at the top of Disc: the version,
// the start of its notes, and "Update" or the download's progress; in a build that does not
// update itself, a button that opens the release's page.
#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>

#include "download/release_client.h"
#include "gui/build_view.h"
#include "pipeline/build_progress.h"
#include "gui/frame.h"
#include "gui/look.h"
#include "gui/texts.h"
#include "gui/widgets.h"
#include "util/format_size.h"

namespace palmshore {
namespace {

std::string download_line(const DownloadRecord& download) {
    if (!download.total_known) return texts::downloading_launcher.text();
    return window_text("update.downloading_bytes", {{"done", Bytes{download.bytes}}, {"total", Bytes{download.total}}});
}

// The percent and, once it can be told, the time left, as the build shows its own.
std::string percent_line(const DownloadRecord& download, std::optional<std::uint64_t> seconds_left) {
    const int percent = whole_percent(download.bytes, download.total);
    if (!seconds_left) return window_text("update.percent", {{"percent", percent}});
    return window_text("update.percent_time_left",
                       {{"percent", percent}, {"time", time_left_text(*seconds_left, current_language())}});
}

void download_rows(LauncherApp& app, const DownloadRecord& download) {
    ui::spinner(8);
    ImGui::SameLine();
    ui::body(download_line(download).c_str());
    if (download.total_known && download.total != 0) {
        const float fraction = std::clamp(static_cast<float>(download.bytes) / static_cast<float>(download.total), 0.0f, 1.0f);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float width = ImGui::GetContentRegionAvail().x;
        ImGui::Dummy(ImVec2(width, 16.0f));
        ImDrawList* list = ImGui::GetWindowDrawList();
        list->AddRectFilled(at, ImVec2(at.x + width, at.y + 16.0f), ui::colour(look::extreme_background), look::widget_rounding);
        if (fraction > 0)
            list->AddRectFilled(at, ImVec2(at.x + fraction * width, at.y + 16.0f), ui::colour(look::stage_current),
                                look::widget_rounding);
        ui::brown_note(percent_line(download, app.update_seconds_left()).c_str());
    }
    if (ui::button(texts::cancel.text())) app.cancel_update();
}

}  // namespace

void draw_update_panel(LauncherApp& app) {
    if (!app.update_release) return;
    const Release& release = *app.update_release;
    {
        ui::Card card;
        ui::bold(window_text("update.new_version", {{"version", release.tag_name}}).c_str(), 17, look::new_version);
        const std::string notes = notes_excerpt(release.body, 8);
        if (!notes.empty()) {
            ui::space(4);
            ui::brown_note(notes.c_str());
        }
        ui::space(8);
        if (auto download = app.download_progress()) {
            download_rows(app, *download);
        } else if (!app.offers_self_update()) {
            if (ui::primary_button(texts::open_release_page.text())) app.open_release_page();
        } else if (ui::primary_button(texts::update.text())) {
            app.start_update();
        }
        ui::brown_note(app.offers_self_update() ? texts::update_note.text() : texts::download_release_note.text());
    }
    ui::space(12);
}

}  // namespace palmshore
