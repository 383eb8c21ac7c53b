// "Ready to play": the entry screen once the game is installed. Besides "Play" it offers a rebuild,
// another disc, a newer launcher, and after a launcher update the rebuild that brings its fixes.
#include <fmt/format.h>

#include "gui/build_card.h"
#include "gui/frame.h"
#include "gui/look.h"
#include "gui/texts.h"
#include "gui/widgets.h"
#include "util/file_ops.h"
#include "util/version.h"

namespace palmshore {
namespace {

void launcher_updated_card(LauncherApp& app) {
    {
        ui::Card card;
        ui::bold(window_text("ready.launcher_updated_to", {{"version", std::string(launcher_version)}}).c_str(), 16);
        ui::body(texts::rebuild_for_fixes.text());
        ui::space(6);
        if (ui::primary_button(texts::update_the_game.text(), !app.self_update_running())) app.update_the_game();
    }
    ui::space(12);
}

void draw_build_card(const LauncherApp& app) {
    const BuildCard lines = build_card(app.state, unix_now(), current_language());
    // A state that knows neither line (an install by hand) still gets its card, empty, so that the
    // screen keeps its layout.
    ui::Card card;
    if (lines.built_from) ui::body(lines.built_from->c_str());
    if (lines.age) ui::brown_note(lines.age->c_str());
}

}  // namespace

void play_row_align() {
    // The normal buttons beside the taller primary one sit on its middle line.
    const float primary_height = look::primary_min_height;
    const float button_height = ImGui::GetFontSize() + 2 * look::button_padding_y;
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (primary_height - button_height) / 2);
}

void draw_ready_screen(LauncherApp& app) {
    ui::heading(texts::ready_to_play.text());
    ui::body(texts::game_installed.text());
    ui::space(12);
    draw_update_panel(app);
    if (app.launcher_updated_card_shown()) launcher_updated_card(app);
    draw_build_card(app);
    begin_action_row();
    if (ui::primary_button(texts::play.text(), !app.self_update_running())) app.play();
    ImGui::SameLine(0, 6);
    play_row_align();
    // The launcher being replaced neither plays nor builds until it is back.
    ImGui::BeginDisabled(app.self_update_running());
    const bool rebuild = ui::button(texts::update_rebuild.text());
    ImGui::EndDisabled();
    if (rebuild) app.update_or_rebuild();
    ui::hover_text(texts::update_rebuild_hover.text());
    // Where the three do not fit on one row (long texts, a narrow card), the last one goes below.
    if (ui::button_fits_beside(texts::use_another_disc.text())) ImGui::SameLine();
    if (ui::button(texts::use_another_disc.text())) app.use_another_disc();
    ui::space(8);
    draw_shortcut_row(app);
}

}  // namespace palmshore
