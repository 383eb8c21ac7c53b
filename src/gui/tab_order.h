// Keyboard use of the window. Tab and Shift+Tab walk through every button in the order a user
// reads the window: the screen's own controls first, then the side panel, then the title strip
// from left to right, whatever order they are drawn in. The arrow keys move the focus too: left
// and right to the neighbour in the same row, up and down to the nearest control of the row above
// or below. Enter or Space presses the button that has the focus.
//
// Each frame: map_enter_to_activate() before the toolkit's frame starts, begin_tab_frame() after,
// tab_group() before each part of the window, tab_stop() for every enabled button right after the
// toolkit has added it, end_tab_frame() at the end. UI thread only.
#pragma once

#include <imgui.h>

namespace palmshore::ui {

// The parts of the window in Tab order.
enum class TabGroup { Screen, SidePanel, TitleStrip };

void map_enter_to_activate();
void begin_tab_frame();
void tab_group(TabGroup group);
void tab_stop(ImGuiID id);
void end_tab_frame();

}  // namespace palmshore::ui
