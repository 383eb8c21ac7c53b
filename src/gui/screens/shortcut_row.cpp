// The desktop shortcut under the Play buttons: a button until the shortcut is made, then a note.
#include "gui/frame.h"
#include "gui/texts.h"
#include "gui/widgets.h"

namespace palmshore {

void draw_shortcut_row(LauncherApp& app) {
    if (app.shortcut_created) {
        ui::brown_note(texts::shortcut_created.text());
        return;
    }
    if (app.shortcut_running()) {
        // Written by a worker: the window keeps drawing meanwhile, with the toolkit's spinner.
        ui::spinner(8);
        ImGui::SameLine();
        ui::body(texts::create_shortcut.text());
        return;
    }
    if (ui::button(texts::create_shortcut.text())) app.create_shortcut();
    ui::hover_text(texts::create_shortcut_hover.text());
}

}  // namespace palmshore
