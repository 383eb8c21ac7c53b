// The build plan, the build and the two play screens come with the build pipeline; until then each
// shows its heading and the ways onwards from it, so that every transition can be taken.
#include "gui/frame.h"
#include "gui/look.h"
#include "gui/texts.h"
#include "gui/widgets.h"
#include "util/path_text.h"

namespace palmshore {
namespace {

const LocalText& heading_of(Screen screen) {
    switch (screen) {
        case Screen::Ready: return texts::ready_to_play;
        case Screen::Disc: return texts::your_disc;
        case Screen::PcCheck: return texts::your_pc;
        case Screen::BuildPlan: return texts::before_first_build;
        case Screen::Building: return texts::building_the_game;
        case Screen::Installed: return texts::game_is_ready;
    }
    return texts::your_disc;
}

}  // namespace

void draw_placeholder_screen(LauncherApp& app) {
    ui::heading(heading_of(app.screen).text());
    ui::space(8);
    {
        ui::Card card;
        if (app.screen == Screen::Ready) ui::body(texts::game_installed.text());
        if (app.screen == Screen::Installed) {
            ui::body(texts::installed_in.text());
            ui::brown_note(path_text(app.home.path / "game").c_str());
        }
        if (app.screen == Screen::Building) ui::brown_note(path_text(app.home.path).c_str());
    }
    ui::space(16);
    switch (app.screen) {
        case Screen::BuildPlan:
            if (ui::button(texts::back.text())) app.back_from_build_plan();
            ImGui::SameLine(0, 6);
            if (ui::primary_button(texts::start.text())) app.start_build();
            break;
        case Screen::Ready:
            if (ui::button(texts::update_rebuild.text())) app.update_or_rebuild();
            ui::hover_text(texts::update_rebuild_hover.text());
            ImGui::SameLine();
            if (ui::button(texts::use_another_disc.text())) app.use_another_disc();
            break;
        case Screen::Installed:
            if (ui::button(texts::back_to_start.text())) app.back_to_start();
            break;
        default: break;
    }
}

}  // namespace palmshore
