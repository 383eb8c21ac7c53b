// The offer of a newer launcher, on Ready under its heading and at the top of Disc: the version,
// the start of its notes, and "Update" or the download's progress; in a build that does not
// update itself, a button that opens the release's page.
#include <fmt/format.h>

#include <string>

#include "download/release_client.h"
#include "gui/frame.h"
#include "gui/look.h"
#include "gui/texts.h"
#include "gui/widgets.h"
#include "util/format_size.h"

namespace palmshore {
namespace {

std::string download_line(const DownloadRecord& download) {
    if (!download.total_known) return texts::downloading_launcher.text();
    return fmt::format("{} {} / {}", texts::downloading_launcher.text(), format_size(download.bytes),
                       format_size(download.total));
}

}  // namespace

void draw_update_panel(LauncherApp& app) {
    if (!app.update_release) return;
    const Release& release = *app.update_release;
    {
        ui::Card card;
        ui::bold(fmt::format("{} {}", texts::new_version_available.text(), release.tag_name).c_str(), 17,
                 look::new_version);
        const std::string notes = notes_excerpt(release.body, 8);
        if (!notes.empty()) {
            ui::space(4);
            ui::brown_note(notes.c_str());
        }
        ui::space(8);
        if (auto download = app.download_progress()) {
            ui::spinner(8);
            ImGui::SameLine();
            ui::body(download_line(*download).c_str());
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
