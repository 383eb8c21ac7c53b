// Keyboard use of the window: Tab and Shift+Tab walk through every button in drawing order, across
// the side panel, the title strip and the main card, and Enter or Space presses the one that has
// the focus. Arrow keys move the focus too, through the toolkit's own keyboard navigation.
//
// Each frame: map_enter_to_activate() before the toolkit's frame starts, begin_tab_frame() after,
// tab_stop() for every enabled button right after the toolkit has added it, end_tab_frame() at the
// end. UI thread only.
#pragma once

#include <imgui.h>

namespace palmshore::ui {

void map_enter_to_activate();
void begin_tab_frame();
void tab_stop(ImGuiID id);
void end_tab_frame();

}  // namespace palmshore::ui
