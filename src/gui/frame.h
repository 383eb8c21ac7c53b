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
};

void draw_frame(WindowFrame& frame);

// Parts of the frame, one file each.
void draw_side_panel(WindowFrame& frame);
void draw_title_strip(WindowFrame& frame);
void draw_disc_screen(LauncherApp& app);
void draw_pc_screen(LauncherApp& app);
// The build and play screens come later; until then a plain card with their way onwards.
void draw_placeholder_screen(LauncherApp& app);

}  // namespace palmshore
