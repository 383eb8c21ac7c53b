// "The game is ready": shown right after a build, with where the game went and "Play".
#include "gui/frame.h"
#include "gui/texts.h"
#include "gui/widgets.h"
#include "util/path_text.h"

namespace palmshore {

void draw_installed_screen(LauncherApp& app) {
    ui::heading(texts::game_is_ready.text());
    ui::body(texts::installed_in.text());
    ui::brown_note(path_text(app.home.path / "game").c_str());
    ui::space(18);
    if (ui::primary_button(texts::play.text(), !app.self_update_running())) app.play();
    ImGui::SameLine(0, 6);
    play_row_align();
    if (ui::button(texts::back_to_start.text())) app.back_to_start();
    ui::space(8);
    draw_shortcut_row(app);
}

}  // namespace palmshore
