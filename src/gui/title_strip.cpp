// The title strip across the top right of the side panel: it moves the borderless window when
// dragged and holds the close and minimise buttons, the language flags, the "Support" button and,
// when a newer launcher is published, the update button.
#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "download/release_client.h"
#include "gui/frame.h"
#include "gui/language.h"
#include "gui/look.h"
#include "gui/tab_order.h"
#include "gui/texts.h"
#include "gui/widgets.h"
#include "platform/shell_open.h"

namespace palmshore {
namespace {

// Lays out the strip's controls right to left on every frame, starting from a running `right` edge
// from which each control's width and the gap before the next one are subtracted. Every clickable
// rectangle is pushed into frame.strip_controls, which draw_title_strip clears first, so the list
// holds only this frame's controls, and pressing inside any of them does not drag the window.
// Close and minimise only set a flag on the frame. A flag switches the language, the support
// button opens a pop-up of web links, and the update button starts a self-update or opens the
// release page.
constexpr float control_height = 26.0f, control_top = 7.0f;
constexpr const char* cafecito_address = "https://cafecito.app/palmshorenative";
constexpr const char* kofi_address = "https://ko-fi.com/palmshorenative";

// What control() returns: the rectangle, its ID and this frame's button state. The three flags
// stay false when the toolkit rejects the item.
struct Control {
    ImRect box;
    ImGuiID id = 0;
    bool hovered = false, held = false, pressed = false;
};

// A clickable rectangle of the strip, remembered as a control so that pressing it never drags.
Control control(WindowFrame& frame, const char* name, ImVec2 min, ImVec2 size) {
    Control c;
    c.box = ImRect(min, ImVec2(min.x + size.x, min.y + size.y));
    c.id = ImGui::GetID(name);
    frame.strip_controls.push_back(c.box);
    ImGui::SetCursorScreenPos(min);
    ImGui::ItemSize(c.box);
    // A rejected item, for instance a clipped one, keeps its box in strip_controls and is still
    // drawn by the caller, but it reacts to nothing and gets no tab stop.
    if (!ImGui::ItemAdd(c.box, c.id)) return c;
    c.pressed = ImGui::ButtonBehavior(c.box, c.id, &c.hovered, &c.held);
    ui::tab_stop(c.id);
    return c;
}

void shadowed_body(ImDrawList* list, const ImRect& box, float rounding, look::Colour body, look::Colour outline) {
    // The shadow is the same shape two units lower in translucent black. It is drawn first, so the
    // body covers all of it except the bottom edge.
    list->AddRectFilled(ImVec2(box.Min.x, box.Min.y + 2), ImVec2(box.Max.x, box.Max.y + 2), ui::colour({0, 0, 0, 70}),
                        rounding);
    list->AddRectFilled(box.Min, box.Max, ui::colour(body), rounding);
    list->AddRect(box.Min, box.Max, ui::colour(outline), rounding, 0, 1.5f);
}

void draw_union_flag(ImDrawList* list, const ImRect& r) {
    const float h = r.GetHeight();
    const ImU32 blue = ui::colour({1, 33, 105}), red = ui::colour({200, 16, 46}), white = ui::colour(look::white);
    // The clip keeps the thick ends of the diagonals inside the rectangle.
    list->PushClipRect(r.Min, r.Max, true);
    list->AddRectFilled(r.Min, r.Max, blue);
    for (float width : {0.2f * h, 0.08f * h}) {
        // The colour follows the width: 0.2h is more than 0.1h, so the wide pass is white, and the
        // 0.08h pass drawn over it is red.
        const ImU32 colour = width > 0.1f * h ? white : red;
        list->AddLine(r.Min, r.Max, colour, width);
        list->AddLine(ImVec2(r.Min.x, r.Max.y), ImVec2(r.Max.x, r.Min.y), colour, width);
    }
    const ImVec2 c = r.GetCenter();
    // The upright cross is a band 0.34 of the height in white with a band 0.2 of the height in red
    // over it, drawn both across and down through the centre.
    for (auto [width, colour] : {std::pair{0.34f * h, white}, std::pair{0.2f * h, red}}) {
        list->AddRectFilled(ImVec2(r.Min.x, c.y - width / 2), ImVec2(r.Max.x, c.y + width / 2), colour);
        list->AddRectFilled(ImVec2(c.x - width / 2, r.Min.y), ImVec2(c.x + width / 2, r.Max.y), colour);
    }
    list->PopClipRect();
}

void draw_spanish_flag(ImDrawList* list, const ImRect& r) {
    const float h = r.GetHeight();
    list->AddRectFilled(r.Min, r.Max, ui::colour({198, 11, 30}));
    // The second colour covers the middle half of the height, from h/4 to 3h/4. The first colour
    // is left showing above and below it.
    list->AddRectFilled(ImVec2(r.Min.x, r.Min.y + h / 4), ImVec2(r.Max.x, r.Max.y - h / 4), ui::colour({255, 196, 0}));
}

void draw_window_button(WindowFrame& frame, const char* name, ImVec2 at, bool is_close) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    Control c = control(frame, name, at, ImVec2(34, control_height));
    // Only the close button takes the error colour on hover.
    const look::Colour hover = is_close ? look::error_red : look::widget_hovered;
    shadowed_body(list, c.box, 6, c.hovered ? hover : look::widget_rest, look::widget_outline);
    const ImVec2 m = c.box.GetCenter();
    const ImU32 glyph = ui::colour(look::widget_text);
    if (is_close) {
        list->AddLine(ImVec2(m.x - 5, m.y - 5), ImVec2(m.x + 5, m.y + 5), glyph, 2.0f);
        list->AddLine(ImVec2(m.x - 5, m.y + 5), ImVec2(m.x + 5, m.y - 5), glyph, 2.0f);
    } else {
        list->AddLine(ImVec2(m.x - 6, m.y + 4), ImVec2(m.x + 6, m.y + 4), glyph, 2.0f);
    }
    ImGui::RenderNavHighlight(c.box, c.id);
    ui::hover_text(is_close ? texts::close.text() : texts::minimise.text());
    // The press only sets the matching request flag on the frame. Nothing else is done here.
    if (c.pressed) (is_close ? frame.close : frame.minimise) = true;
}

void draw_language_box(WindowFrame& frame, ImVec2 at) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The width of 78 is 6 of margin, two flags of 30 at a stride of 36, and 6 more on the right:
    // flag 0 spans 6..36, flag 1 spans 42..72.
    const ImRect box(at, ImVec2(at.x + 78, at.y + control_height));
    frame.strip_controls.push_back(box);  // the box between its flags does not drag either
    shadowed_body(list, box, 6, look::widget_rest, look::widget_outline);
    const Language current = current_language();
    struct Flag {
        Language language;
        const char* name;
        const char* hover;
    };
    // Each flag's hover text is in its own language, whatever the window's.
    const Flag flags[] = {{Language::English, "English flag", "English"}, {Language::Spanish, "Spanish flag", "Español"}};
    for (int i = 0; i < 2; ++i) {
        const ImVec2 min(box.Min.x + 6 + 36.0f * i, box.Min.y + 2);
        // Each flag is 4 shorter than the box and starts 2 below its top, so it sits 2 inside at
        // both the top and the bottom.
        Control c = control(frame, flags[i].name, min, ImVec2(30, control_height - 4));
        if (flags[i].language == Language::English) draw_union_flag(list, c.box);
        else draw_spanish_flag(list, c.box);
        const bool chosen = flags[i].language == current;
        if (chosen) {
            list->AddRect(c.box.Min, c.box.Max, ui::colour(look::widget_text), 2, 0, 2.0f);
        } else {
            // A flag that is not chosen is dimmed by a dark overlay, except while it is hovered,
            // and gets a thin border. The chosen flag gets a thicker ring in the text colour
            // instead.
            if (!c.hovered) list->AddRectFilled(c.box.Min, c.box.Max, ui::colour({0, 0, 0, 120}));
            list->AddRect(c.box.Min, c.box.Max, ui::colour(look::window_border), 0, 0, 1.0f);
        }
        ImGui::RenderNavHighlight(c.box, c.id);
        ui::hover_text(flags[i].hover);
        // Pressing the language already in use does nothing.
        if (c.pressed && !chosen) set_language(flags[i].language);
    }
}

// An arrow out of a square: the page opens outside the window.
void draw_outside_icon(ImDrawList* list, ImVec2 at) {
    const ImU32 brown = ui::colour(look::brown_note);
    // An 11-unit square, a diagonal from inside it up to a tip 2 above its top-right corner, and
    // the two short strokes of the arrowhead at that tip.
    list->AddRect(at, ImVec2(at.x + 11, at.y + 11), brown, 0, 0, 1.5f);
    list->AddLine(ImVec2(at.x + 5, at.y + 6), ImVec2(at.x + 13, at.y - 2), brown, 1.5f);
    list->AddLine(ImVec2(at.x + 8, at.y - 2), ImVec2(at.x + 13, at.y - 2), brown, 1.5f);
    list->AddLine(ImVec2(at.x + 13, at.y - 2), ImVec2(at.x + 13, at.y + 3), brown, 1.5f);
}

void draw_support_popup() {
    // The pushes are made whether or not the pop-up is open, so the pops at the end always match
    // them: one colour and three variables.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 6));
    ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, 10.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 2.0f);
    ImGui::PushStyleColor(ImGuiCol_Border, ui::colour4(look::widget_outline));
    // The ID must match the OpenPopup call in draw_support_button. Both calls run while the title
    // strip window is current.
    if (ImGui::BeginPopup("support")) {
        struct Row {
            const LocalText* text;
            const char* address;
        };
        for (Row row : {Row{&texts::buy_cafecito, cafecito_address}, Row{&texts::support_kofi, kofi_address}}) {
            const ImVec2 at = ImGui::GetCursorScreenPos();
            // Each row is at least 228 wide, which is 240 less the pop-up's padding of 6 on each
            // side, and 36 high. A wider pop-up stretches it to the space available.
            const ImVec2 size(std::max(240.0f - 12.0f, ImGui::GetContentRegionAvail().x), 36);
            // The row's ID comes from its address, so the two rows get different IDs.
            const ImGuiID id = ImGui::GetID(row.address);
            const ImRect box(at, ImVec2(at.x + size.x, at.y + size.y));
            ImGui::ItemSize(box);
            if (!ImGui::ItemAdd(box, id)) continue;
            bool hovered = false, held = false;
            const bool pressed = ImGui::ButtonBehavior(box, id, &hovered, &held);
            ui::tab_stop(id);
            ImDrawList* list = ImGui::GetWindowDrawList();
            if (hovered) list->AddRectFilled(box.Min, box.Max, ui::colour({242, 224, 186}), 7);
            ui::draw_heart(list, ImVec2(box.Min.x + 18, box.Min.y + size.y / 2));
            ImFont* font = ui::fonts().bold_at(14.5f);
            const char* label = row.text->text();
            // The label's height is measured so that it can be centred vertically in the 36-unit
            // row.
            const float height = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, label).y;
            list->AddText(font, font->FontSize, ImVec2(box.Min.x + 34, box.Min.y + (size.y - height) / 2),
                          ui::colour(look::body_text), label);
            draw_outside_icon(list, ImVec2(box.Max.x - 22, box.Min.y + 13));
            ImGui::RenderNavHighlight(box, id);
            ui::hover_text(row.address);
            // Opening the link also closes the pop-up, so it is gone when the pointer comes back.
            if (pressed) {
                platform::open_web_link(row.address);
                ImGui::CloseCurrentPopup();
            }
        }
        ImGui::EndPopup();
    }
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
}

float pill_width(const char* label) {
    ImFont* font = ui::fonts().bold_at(14);
    // The label's bold width plus 44 for the icon and the margins. For example, a label 60 wide
    // gives a pill 104 wide.
    return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, label).x + 44;
}

// `left` is the text's offset from the pill's left edge. The text is centred vertically in the
// pill.
void pill_text(ImDrawList* list, const ImRect& box, float left, const char* label, look::Colour colour) {
    ImFont* font = ui::fonts().bold_at(14);
    const float height = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, label).y;
    list->AddText(font, font->FontSize, ImVec2(box.Min.x + left, box.Min.y + (box.GetHeight() - height) / 2),
                  ui::colour(colour), label);
}

// Returns the button's left edge, so that the caller can place the next control to its left.
float draw_support_button(WindowFrame& frame, float right) {
    const char* label = texts::support.text();
    const float width = pill_width(label);
    const ImVec2 at(right - width, control_top);
    ImDrawList* list = ImGui::GetWindowDrawList();
    Control c = control(frame, "support button", at, ImVec2(width, control_height));
    shadowed_body(list, c.box, 13, c.hovered ? look::widget_hovered : look::widget_rest, look::heart_pink);
    ui::draw_heart(list, ImVec2(c.box.Min.x + 18, c.box.GetCenter().y));
    pill_text(list, c.box, 32, label, look::widget_text);
    ImGui::RenderNavHighlight(c.box, c.id);
    if (c.pressed) ImGui::OpenPopup("support");
    // The position is set on every frame just before the pop-up is begun, so it opens 4 units
    // below the button's bottom-left corner.
    ImGui::SetNextWindowPos(ImVec2(c.box.Min.x, c.box.Max.y + 4));
    draw_support_popup();
    return at.x;
}

std::string update_hover_text(const LauncherApp& app) {
    // While a build runs, this text replaces the release details. update_release is dereferenced
    // only after that check, and the caller draws this button only when it is set.
    if (app.build_running()) return texts::available_after_build.text();
    const Release& release = *app.update_release;
    std::string notes = notes_excerpt(release.body, 10);
    // The tag alone when the excerpt is empty, otherwise the tag with the excerpt on the next
    // line.
    return notes.empty() ? release.tag_name : release.tag_name + "\n" + notes;
}

void draw_update_button(WindowFrame& frame, float right) {
    LauncherApp& app = frame.app;
    std::string label = texts::update_available.text();
    if (auto download = app.download_progress()) {
        label = texts::updating.text();
        // The percentage is shown only when the total is known and not zero, which keeps the
        // division from dividing by zero. For example, 3000 of 12000 bytes gives "25%".
        if (download->total_known && download->total != 0)
            label = fmt::format("{} {}%", texts::updating.text(), download->bytes * 100 / download->total);
    }
    const float width = pill_width(label.c_str());
    const ImVec2 at(right - width, control_top);
    ImDrawList* list = ImGui::GetWindowDrawList();
    Control c = control(frame, "update button", at, ImVec2(width, control_height));
    const bool building = app.build_running();
    // A running build takes precedence over hover for the body colour.
    const look::Colour body = building ? look::hyperlink : c.hovered ? look::primary_glow : look::primary_fill;
    shadowed_body(list, c.box, 13, body, look::primary_outline);
    // A download arrow: a shaft, its head and the tray.
    const ImU32 white = ui::colour(look::white);
    const ImVec2 m(c.box.Min.x + 17, c.box.GetCenter().y);
    list->AddLine(ImVec2(m.x, m.y - 6), ImVec2(m.x, m.y + 3), white, 2.2f);
    list->AddLine(ImVec2(m.x - 4, m.y - 1), ImVec2(m.x, m.y + 3), white, 2.2f);
    list->AddLine(ImVec2(m.x + 4, m.y - 1), ImVec2(m.x, m.y + 3), white, 2.2f);
    list->AddLine(ImVec2(m.x - 6, m.y + 7), ImVec2(m.x + 6, m.y + 7), white, 2.2f);
    pill_text(list, c.box, 31, label.c_str(), look::white);
    ImGui::RenderNavHighlight(c.box, c.id);
    ui::hover_text(update_hover_text(app).c_str());
    // Presses are ignored while a build or a self-update is running. Otherwise the button starts
    // the self-update when one is offered, or opens the release page.
    if (c.pressed && !building && !app.self_update_running()) {
        if (app.offers_self_update())
            app.start_update();
        else
            app.open_release_page();
    }
}

}  // namespace

void draw_title_strip(WindowFrame& frame) {
    const float width = ImGui::GetIO().DisplaySize.x;
    // The strip runs from the side panel's right edge to the display's right edge, and it is
    // title_strip_height tall.
    frame.strip = ImRect(ImVec2(look::side_panel_width, 0), ImVec2(width, look::title_strip_height));
    // Cleared before anything is drawn, so rectangles from the last frame never block dragging.
    frame.strip_controls.clear();
    ImGui::SetNextWindowPos(frame.strip.Min);
    ImGui::SetNextWindowSize(frame.strip.GetSize());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("title strip", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoScrollWithMouse);
    // Done right after Begin, once the toolkit has reset this window's draw list for the frame.
    ui::sharp_edges(ImGui::GetWindowDrawList());
    // The walk starts 10 from the right edge. For a display 1000 wide: close spans 956..990,
    // minimise 914..948 after a gap of 8, the language box 824..902 after a gap of 12, and the
    // support button ends at 812.
    float right = width - 10;
    draw_window_button(frame, "close", ImVec2(right - 34, control_top), true);
    right -= 34 + 8;
    draw_window_button(frame, "minimise", ImVec2(right - 34, control_top), false);
    right -= 34 + 12;
    draw_language_box(frame, ImVec2(right - 78, control_top));
    right -= 78 + 12;
    right = draw_support_button(frame, right) - 12;
    // The update button appears only while a release is known.
    if (frame.app.update_release) draw_update_button(frame, right);
    ImGui::End();
    ImGui::PopStyleVar();
}

}  // namespace palmshore
