// The shared widgets of the look: heading, notes, cards, buttons, status badges and the heart.
// Each draws at the toolkit's cursor in the current window and lays itself out like any item.
// UI thread only; use_fonts() must have been called once the fonts are loaded.
#pragma once

#include <imgui.h>

#include <string_view>

#include "gui/fonts.h"
#include "gui/look.h"
#include "system_check/pc_report.h"

namespace palmshore::ui {

// `glyphs`: where the texts drawn note the characters of other scripts they need.
void use_fonts(const FontSet* fonts, SystemGlyphs* glyphs = nullptr);
const FontSet& fonts();
// For texts drawn by the toolkit's own calls: notes what characters they need.
void note_glyphs(std::string_view text);

// Edges smoothed over one pixel, not one point: on a display of 2 pixels per point a fringe of a
// point would blur every outline. For each draw list, after the toolkit has reset it for the frame.
inline void sharp_edges(ImDrawList* list) { list->_FringeScale = 1.0f / ImGui::GetIO().DisplayFramebufferScale.x; }

inline ImU32 colour(look::Colour c) { return c.packed(); }
inline ImVec4 colour4(look::Colour c) { return ImGui::ColorConvertU32ToFloat4(c.packed()); }

// Text that wraps where the enclosing card or screen wraps, or stays on one line (a label column
// of a grid, whose width comes from its widest label).
void text(const char* text, ImFont* font, look::Colour colour, bool wrap = true);
void heading(const char* text);
void body(const char* text);
void brown_note(const char* text, bool wrap = true);
void bold(const char* text, float size, look::Colour colour = look::body_text, bool wrap = true);

// Extra vertical space on top of the usual spacing between items.
void space(float height);

// A framed block for the widgets drawn while it lives, as wide as the column; the frame is drawn
// behind them once their height is known.
class Card {
public:
    enum class Kind { Card, Banner, FailureCard };
    explicit Card(Kind kind = Kind::Card);
    ~Card();
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;

    float inner_width() const { return inner_width_; }

private:
    Kind kind_;
    ImDrawListSplitter splitter_;
    ImVec2 start_;
    float width_;
    float inner_width_;
};

// The green button of a screen's main action, at least 170 x 44. A disabled one keeps its size
// and place, turns pale, takes no clicks and is skipped by Tab.
bool primary_button(const char* label, bool enabled = true);
// The toolkit's button in the look's colours, with bold text.
bool button(const char* label);
// A button with its own size and font, for the disc screen's large picker.
bool button(const char* label, ImVec2 min_size, ImFont* font);
// Whether a button() with this label still fits beside the last item, before the panel's edge.
bool button_fits_beside(const char* label);
// The hover text of the last widget. A click hides every hover text until the pointer comes onto
// a control (another one, or the same one after leaving it): a text that appeared for the control
// that was clicked would cover what the click changed.
void hover_text(const char* text);
// Before the frame's widgets: notes a click of this frame for hover_text.
void begin_hover_frame();

// A round badge of diameter `d` with a check mark, an exclamation mark or a cross.
void status_badge(ItemStatus status, float diameter);
void draw_status_badge(ImDrawList* list, ImVec2 centre, ItemStatus status, float diameter);
void draw_heart(ImDrawList* list, ImVec2 centre);
// The toolkit's busy indicator: an arc turning once a second.
void spinner(float radius);

}  // namespace palmshore::ui

namespace palmshore::ui {

// The toolkit's light style with the look's palette and spacing; panels are transparent so that
// the animated background shows through.
void apply_look(ImGuiStyle& style);

}  // namespace palmshore::ui
