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
    // The window does not draw while the shortcut is written; it takes well under a second.
    if (ui::button(texts::create_shortcut.text())) app.create_shortcut();
    ui::hover_text(texts::create_shortcut_hover.text());
}

}  // namespace palmshore
