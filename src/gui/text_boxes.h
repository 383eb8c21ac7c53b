// A test mode of the window: with PALMSHORE_LAUNCHER_TEXT_BOXES naming a file, every text the
// widgets draw is written there after each frame, with the box it must stay inside (its card or
// panel, its button, its hover box) and the panel's visible area, so that a test can check that
// the texts fit and do not overlap in every language and at every scale. Off, each text costs a
// branch.
//
// One line per text, fields separated by tabs:
//   kind  window  x0 y0 x1 y1  box x0 y0 x1 y1  clip x0 y0 x1 y1  text
// kind is "text", "button" (a button within its panel) or "label" (a button's label within the
// button) or "hover"; a box edge that does not bound the text is written as -1e9 or 1e9. The
// first line is "screen {name}".
#pragma once

#include <imgui.h>

#include <string_view>

namespace palmshore::text_boxes {

bool enabled();

// With PALMSHORE_LAUNCHER_TEXT_TABLE naming a JSON text table as well, adds it to the languages:
// the tests' pseudo-language. Called once, before the first text is drawn.
void add_test_table();

// The inner area of a card: texts drawn inside it must not pass its left and right edges.
void push_card(float left, float right);
void pop_card();

void text(const char* text, ImVec2 min, ImVec2 max);
void button(const char* label, ImVec2 min, ImVec2 max, ImVec2 label_min, ImVec2 label_max);
void hover(const char* text, ImVec2 min, ImVec2 max, ImVec2 box_min, ImVec2 box_max);

// Writes the frame's texts when they differ from the last frame's, then forgets them.
void end_frame(std::string_view screen);

}  // namespace palmshore::text_boxes
