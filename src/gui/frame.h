// One frame of the window, drawn from the app model: the background and the border, the side
// panel, the title strip, and the main card with the error banner and the current screen.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "gui/beach_background.h"
#include "gui/launcher_app.h"

namespace palmshore {

// What a frame needs besides the model, and what it asks of the window in return.
struct WindowFrame {
    LauncherApp& app;
    std::shared_ptr<BeachBackground> background;  // none: the plain colour
    ImTextureID logo = nullptr;
    std::vector<std::filesystem::path> dropped;   // files dropped since the last frame

    // Asked by the title strip's buttons.
    bool close = false;
    bool minimise = false;
    // The title strip and its controls as drawn: a press in the strip outside the controls drags
    // the window.
    ImRect strip;
    std::vector<ImRect> strip_controls;
    // The main card's layout as drawn (its content's height, whether it has a scroll bar, the
    // height of the action row): the toolkit decides on the scroll bar from the last frame's
    // content, and the row's place from its last height, so a change here needs one more frame
    // before the window rests.
    ImVec4 card_layout;
    // The system's animations are off: the beach is drawn as one still scene.
    bool still = false;
    // The window got the focus back since the last frame.
    bool focus_gained = false;
};

void draw_frame(WindowFrame& frame);

// Parts of the frame, one file each.
void draw_side_panel(WindowFrame& frame);
void draw_title_strip(WindowFrame& frame);
void draw_disc_screen(LauncherApp& app);
void draw_pc_screen(LauncherApp& app);
void draw_build_plan_screen(LauncherApp& app);
void draw_building_screen(LauncherApp& app);
void draw_ready_screen(LauncherApp& app);
void draw_installed_screen(LauncherApp& app);
// Shared by the screens that show them.
void draw_update_panel(LauncherApp& app);
void draw_shortcut_row(LauncherApp& app);
// Ends the screen's scrolling content; what the screen draws after it is its action row, kept in
// view at the foot of the main card.
void begin_action_row();
// Moves the cursor so that a normal button beside a primary one is centred on it.
void play_row_align();

}  // namespace palmshore
