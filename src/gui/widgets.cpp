/*
 * Builds the shared widgets on the toolkit's internal item calls: each one works out a rectangle
 * at the cursor, registers it with ItemSize and ItemAdd, draws into the current window's draw list
 * and reports its text rectangles to text_boxes. The fonts and the glyph recorder live in
 * file-level pointers set by use_fonts, and fonts() dereferences its pointer without a check, so
 * use_fonts must run before any widget. hover_text relies on begin_hover_frame having fed this
 * frame's clicks to the shared HoverAfterClick before the widgets draw. Card brackets the widgets
 * drawn during its lifetime and draws its frame behind them in its destructor.
 */
#include "gui/widgets.h"

#include "gui/hover_after_click.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "gui/tab_order.h"
#include "gui/text_boxes.h"

namespace palmshore::ui {
namespace {

// Null until use_fonts is called. fonts() dereferences it unchecked.
const FontSet* loaded_fonts = nullptr;
// Optional: note_glyphs does nothing while this is null.
SystemGlyphs* noted_glyphs = nullptr;

struct CardStyle {
    look::Colour fill, outline;
    float outline_width, rounding, margin;
};

// Banner and FailureCard share the red fill and outline and differ only in rounding and margin. A
// value outside the enum falls through to a value-initialised style.
CardStyle style_of(Card::Kind kind) {
    switch (kind) {
        case Card::Kind::Card:
            return {look::card_fill, look::card_outline, look::card_outline_width, look::card_rounding, look::card_margin};
        case Card::Kind::Banner:
            return {look::red_card_fill, look::error_red, look::card_outline_width, look::banner_rounding,
                    look::banner_margin};
        case Card::Kind::FailureCard:
            return {look::red_card_fill, look::error_red, look::card_outline_width, look::card_rounding, look::card_margin};
    }
    return {};
}

}  // namespace

void use_fonts(const FontSet* fonts, SystemGlyphs* glyphs) {
    loaded_fonts = fonts;
    noted_glyphs = glyphs;
}
const FontSet& fonts() { return *loaded_fonts; }

void note_glyphs(std::string_view text) {
    if (noted_glyphs != nullptr) noted_glyphs->note(text);
}

void text(const char* text, ImFont* font, look::Colour colour, bool wrap) {
    note_glyphs(text);
    ImGui::PushFont(font);
    ImGui::PushStyleColor(ImGuiCol_Text, colour4(colour));
    // A negative wrap position turns wrapping off, so the text stays on one line even inside a
    // card's wrap. The pops below undo the pushes in reverse order.
    if (!wrap) ImGui::PushTextWrapPos(-1.0f);
    ImGui::TextUnformatted(text);
    text_boxes::text(text, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    if (!wrap) ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

void heading(const char* label) { text(label, fonts().bold_at(look::heading_size), look::heading_text); }
void body(const char* label) { text(label, fonts().body, look::body_text); }
void brown_note(const char* label, bool wrap) { text(label, fonts().body, look::brown_note, wrap); }
void bold(const char* label, float size, look::Colour colour, bool wrap) {
    text(label, fonts().bold_at(size), colour, wrap);
}

void space(float height) { ImGui::Dummy(ImVec2(0.0f, height)); }

// The draw list is split into two channels and the content goes to channel 1. The frame is drawn
// later into channel 0, so it ends up behind the content. A Card must be destroyed while the same
// window is current.
Card::Card(Kind kind) : kind_(kind) {
    const CardStyle style = style_of(kind);
    ImDrawList* list = ImGui::GetWindowDrawList();
    splitter_.Split(list, 2);
    splitter_.SetCurrentChannel(list, 1);
    start_ = ImGui::GetCursorScreenPos();
    width_ = ImGui::GetContentRegionAvail().x;
    // Clamped at zero for a column narrower than two margins. For example, a width of 400 with a
    // margin of 16 leaves 368.
    inner_width_ = std::max(0.0f, width_ - 2 * style.margin);
    ImGui::SetCursorScreenPos(ImVec2(start_.x + style.margin, start_.y + style.margin));
    ImGui::BeginGroup();
    // The wrap position is in window-local coordinates, which is why GetCursorPosX is used and not
    // the screen position.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + inner_width_);
    text_boxes::push_card(start_.x + style.margin, start_.x + style.margin + inner_width_);
}

Card::~Card() {
    const CardStyle style = style_of(kind_);
    text_boxes::pop_card();
    ImGui::PopTextWrapPos();
    // EndGroup makes the group the last item, so GetItemRectMax().y below is the bottom of the
    // content, and the frame reaches one margin past it.
    ImGui::EndGroup();
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 end(start_.x + width_, ImGui::GetItemRectMax().y + style.margin);
    splitter_.SetCurrentChannel(list, 0);
    list->AddRectFilled(start_, end, colour(style.fill), style.rounding);
    list->AddRect(start_, end, colour(style.outline), style.rounding, 0, style.outline_width);
    // Merging only after the frame is drawn puts channel 0, the frame, under channel 1, the
    // content.
    splitter_.Merge(list);
    // The card as one item, so that what follows is laid out below it.
    ImGui::SetCursorScreenPos(start_);
    ImGui::Dummy(ImVec2(width_, end.y - start_.y));
}

bool primary_button(const char* label, bool enabled) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImFont* font = fonts().bold_at(look::primary_button_size);
    // FindRenderedTextEnd stops at "##", so an ID suffix is neither measured nor drawn, while
    // GetID still uses the whole label.
    const ImVec2 text_size = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, label, ImGui::FindRenderedTextEnd(label));
    // The text gets 1.5 times the horizontal padding on each side. For example, text 100 wide with
    // a padding of 10 gives 130, which is raised to the minimum width if smaller.
    const ImVec2 size(std::max(look::primary_min_width, text_size.x + 2 * look::button_padding_x * 1.5f),
                      std::max(look::primary_min_height, text_size.y + 2 * look::button_padding_y));
    const ImVec2 at = window->DC.CursorPos;
    const ImRect box(at, ImVec2(at.x + size.x, at.y + size.y));
    const ImGuiID id = window->GetID(label);
    ImGui::ItemSize(box);
    // The disabled flag is pushed around ItemAdd so that the item is registered as disabled.
    // ButtonBehavior is never called for it, so it stays unhovered and unpressed.
    if (!enabled) ImGui::PushItemFlag(ImGuiItemFlags_Disabled, true);
    const bool added = ImGui::ItemAdd(box, id);
    bool hovered = false, held = false, pressed = false;
    if (added && enabled) pressed = ImGui::ButtonBehavior(box, id, &hovered, &held);
    // Below the fold too: Tab scrolls it into view.
    if (enabled) tab_stop(id);
    if (!enabled) ImGui::PopItemFlag();
    // A rejected item draws nothing, although ItemSize has already taken its space in the layout.
    if (!added) return false;

    ImDrawList* list = window->DrawList;
    const look::Colour fill = enabled ? look::primary_fill : look::primary_disabled;
    list->AddRectFilled(box.Min, box.Max, colour(fill), look::primary_rounding);
    list->AddRect(box.Min, box.Max, colour(look::primary_outline), look::primary_rounding, 0,
                  look::primary_outline_width);
    // One ring, following the pill, both for the mouse and for the keyboard's focus.
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    // Keyboard focus counts only while the toolkit is showing its navigation highlight.
    const bool focused = g.NavId == id && !g.NavDisableHighlight;
    if (enabled && (hovered || focused))
        list->AddRect(ImVec2(box.Min.x - 2, box.Min.y - 2), ImVec2(box.Max.x + 2, box.Max.y + 2),
                      colour(look::primary_glow), look::primary_rounding + 2, 0, 2.0f);
    const ImVec2 text_at(box.Min.x + (size.x - text_size.x) / 2, box.Min.y + (size.y - text_size.y) / 2);
    list->AddText(font, font->FontSize, text_at, colour(look::white), label, ImGui::FindRenderedTextEnd(label));
    text_boxes::button(label, box.Min, box.Max, text_at, ImVec2(text_at.x + text_size.x, text_at.y + text_size.y));
    return pressed;
}

bool button(const char* label, ImVec2 min_size, ImFont* font) {
    ImGui::PushFont(font);
    ImGui::PushStyleColor(ImGuiCol_Text, colour4(look::widget_text));
    // Measured after the font is pushed, so the size matches the drawn text. The final argument
    // hides any "##" suffix.
    const ImVec2 text_size = ImGui::CalcTextSize(label, nullptr, true);
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 size(std::max(min_size.x, text_size.x + 2 * style.FramePadding.x),
                      std::max(min_size.y, text_size.y + 2 * style.FramePadding.y));
    const bool pressed = ImGui::Button(label, size);
    // The label's rectangle is worked out as centred in the item, matching the toolkit's default
    // button text alignment, and is computed only when text_boxes is recording.
    if (text_boxes::enabled()) {
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        const ImVec2 label_min((min.x + max.x - text_size.x) / 2, (min.y + max.y - text_size.y) / 2);
        text_boxes::button(label, min, max, label_min, ImVec2(label_min.x + text_size.x, label_min.y + text_size.y));
    }
    tab_stop(ImGui::GetItemID());
    ImGui::PopStyleColor();
    ImGui::PopFont();
    return pressed;
}

bool button(const char* label) { return button(label, ImVec2(0, 0), fonts().bold_at(look::button_size)); }

bool button_fits_beside(const char* label) {
    ImFont* font = fonts().bold_at(look::button_size);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float width = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, label).x + 2 * style.FramePadding.x;
    // Uses the same width as button(label) without a minimum size. For example, if the last item
    // ends at 300 with a spacing of 8 and the button is 90 wide, the clip edge must be at 398 or
    // further right.
    return ImGui::GetItemRectMax().x + style.ItemSpacing.x + width <= ImGui::GetCurrentWindow()->InnerClipRect.Max.x;
}

namespace {
// One instance shared by every hover_text call, updated once per frame by begin_hover_frame.
HoverAfterClick after_click;
}  // namespace

void begin_hover_frame() {
    bool clicked = false;
    // A click of any mouse button in this frame counts.
    for (int button = 0; button < ImGuiMouseButton_COUNT; ++button) clicked = clicked || ImGui::IsMouseClicked(button);
    after_click.begin_frame(clicked);
}

void hover_text(const char* label) {
    // Applies only to the last item submitted, and only while it is hovered.
    if (!ImGui::IsItemHovered()) return;
    const ImGuiContext& context = *ImGui::GetCurrentContext();
    // Texts for the keyboard's focus are not the pointer's, and a click does not hide them.
    if (!context.NavDisableMouseHover && !after_click.may_show(context.LastItemData.ID)) return;
    note_glyphs(label);
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImRect item = g.LastItemData.Rect;
    // Sized for this text now: the toolkit would size the box from the previous hover text and
    // correct it only a frame later.
    ImFont* font = fonts().body;
    // Wraps at 30 times the font size. For example, a font of 16 wraps at 480.
    const float wrap_width = font->FontSize * 30.0f;
    const ImVec2 text_size = font->CalcTextSizeA(font->FontSize, FLT_MAX, wrap_width, label);
    // Rounded up, so the measured text fits inside the box that is set before the tooltip begins.
    const ImVec2 size(std::ceil(text_size.x) + 2 * look::hover_padding_x, std::ceil(text_size.y) + 2 * look::hover_padding_y);
    ImGui::SetNextWindowSize(size);
    if (g.NavDisableMouseHover) {
        // Shown for the keyboard's focus: below the control's row, so that it covers none of the
        // row's labels, and above it where the window ends.
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        float y = item.Max.y + look::hover_gap;
        // Flips above the item when the text would pass the bottom border. x is kept between the
        // left and right borders.
        if (y + size.y > display.y - look::window_border_width) y = item.Min.y - look::hover_gap - size.y;
        const float x = std::clamp(item.Min.x, look::window_border_width, display.x - look::window_border_width - size.x);
        ImGui::SetNextWindowPos(ImVec2(x, y));
    }
    // Its own margins: the panels around it draw with none.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(look::hover_padding_x, look::hover_padding_y));
    ImGui::BeginTooltip();
    ImGui::PushFont(font);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap_width);
    ImGui::TextUnformatted(label);
    // text_boxes gets both the text's rectangle and the tooltip window's rectangle.
    text_boxes::hover(label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), ImGui::GetWindowPos(),
                      ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                             ImGui::GetWindowPos().y + ImGui::GetWindowSize().y));
    ImGui::PopTextWrapPos();
    ImGui::PopFont();
    ImGui::EndTooltip();
    // Popped only after EndTooltip, because the padding has to be in force when the tooltip window
    // begins.
    ImGui::PopStyleVar();
}

void draw_status_badge(ImDrawList* list, ImVec2 centre, ItemStatus status, float diameter) {
    // h is the radius. The stroke scales with the badge: a diameter of 20 gives a radius of 10 and
    // a stroke of 2.6.
    const float h = diameter / 2;
    const float stroke = 0.13f * diameter;
    const ImU32 glyph = colour(look::white);
    switch (status) {
        case ItemStatus::Ok: {
            list->AddCircleFilled(centre, h, colour(look::badge_ok), 32);
            const ImVec2 points[] = {ImVec2(centre.x - 0.45f * h, centre.y), ImVec2(centre.x - 0.1f * h, centre.y + 0.38f * h),
                                     ImVec2(centre.x + 0.48f * h, centre.y - 0.35f * h)};
            list->AddPolyline(points, 3, glyph, 0, stroke);
            break;
        }
        case ItemStatus::Warn:
            list->AddCircleFilled(centre, h, colour(look::badge_warn), 32);
            // The bar runs from 0.5h above the centre to 0.12h below it. The dot sits 0.45h below
            // the centre.
            list->AddLine(ImVec2(centre.x, centre.y - 0.5f * h), ImVec2(centre.x, centre.y + 0.12f * h), glyph, stroke);
            list->AddCircleFilled(ImVec2(centre.x, centre.y + 0.45f * h), 0.08f * diameter, glyph, 12);
            break;
        case ItemStatus::Fail: {
            list->AddCircleFilled(centre, h, colour(look::badge_fail), 32);
            // Each arm of the cross reaches 0.38h from the centre along both axes.
            const float d = 0.38f * h;
            list->AddLine(ImVec2(centre.x - d, centre.y - d), ImVec2(centre.x + d, centre.y + d), glyph, stroke);
            list->AddLine(ImVec2(centre.x - d, centre.y + d), ImVec2(centre.x + d, centre.y - d), glyph, stroke);
            break;
        }
    }
}

void status_badge(ItemStatus status, float diameter) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The Dummy reserves a square item in the layout. The badge is then drawn centred in it.
    ImGui::Dummy(ImVec2(diameter, diameter));
    draw_status_badge(ImGui::GetWindowDrawList(), ImVec2(at.x + diameter / 2, at.y + diameter / 2), status, diameter);
}

void draw_heart(ImDrawList* list, ImVec2 c) {
    const ImU32 pink = colour(look::heart_pink);
    // The size is fixed and does not follow the font: two circles of radius 4.05 at 3.726 either
    // side of the centre and 1.8 above it, over a triangle 14.7 wide that comes to a point 6.9
    // below the centre.
    list->AddCircleFilled(ImVec2(c.x - 3.726f, c.y - 1.8f), 4.05f, pink, 16);
    list->AddCircleFilled(ImVec2(c.x + 3.726f, c.y - 1.8f), 4.05f, pink, 16);
    list->AddTriangleFilled(ImVec2(c.x - 7.35f, c.y - 0.6f), ImVec2(c.x + 7.35f, c.y - 0.6f), ImVec2(c.x, c.y + 6.9f), pink);
}

void spinner(float radius) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(2 * radius, 2 * radius));
    const ImVec2 centre(at.x + radius, at.y + radius);
    // The start angle grows by 2π per second of toolkit time. The arc covers three quarters of a
    // turn.
    const float start = static_cast<float>(ImGui::GetTime()) * 2 * IM_PI;
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The radius is inset by 1.5, so the 3-wide stroke ends exactly at the edge of the reserved
    // square.
    list->PathArcTo(centre, radius - 1.5f, start, start + IM_PI * 1.5f, 24);
    list->PathStroke(colour(look::widget_rest), 0, 3.0f);
}

}  // namespace palmshore::ui

namespace palmshore::ui {

void apply_look(ImGuiStyle& style) {
    // Starts from the light style and overrides its colours.
    ImGui::StyleColorsLight(&style);
    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = colour4(look::body_text);
    c[ImGuiCol_TextDisabled] = colour4(look::brown_note);
    for (ImGuiCol rest : {ImGuiCol_Button, ImGuiCol_Header, ImGuiCol_ScrollbarGrab, ImGuiCol_SliderGrab})
        c[rest] = colour4(look::widget_rest);
    for (ImGuiCol hovered : {ImGuiCol_ButtonHovered, ImGuiCol_HeaderHovered, ImGuiCol_ScrollbarGrabHovered})
        c[hovered] = colour4(look::widget_hovered);
    for (ImGuiCol pressed : {ImGuiCol_ButtonActive, ImGuiCol_HeaderActive, ImGuiCol_ScrollbarGrabActive,
                             ImGuiCol_SliderGrabActive})
        c[pressed] = colour4(look::widget_pressed);
    c[ImGuiCol_Border] = colour4(look::widget_outline);
    c[ImGuiCol_CheckMark] = colour4(look::widget_rest);
    c[ImGuiCol_TextSelectedBg] = colour4(look::selection);
    // The three frame states share one colour, so input fields do not change when hovered or
    // active.
    c[ImGuiCol_FrameBg] = c[ImGuiCol_FrameBgHovered] = c[ImGuiCol_FrameBgActive] = colour4(look::extreme_background);
    c[ImGuiCol_ScrollbarBg] = colour4(look::extreme_background);
    c[ImGuiCol_PlotHistogram] = colour4(look::primary_fill);
    c[ImGuiCol_PopupBg] = colour4(look::popup_fill);
    // Window and child backgrounds are fully transparent.
    c[ImGuiCol_WindowBg] = c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_NavHighlight] = colour4(look::primary_glow);

    style.ItemSpacing = ImVec2(look::item_spacing_x, look::item_spacing_y);
    style.FramePadding = ImVec2(look::button_padding_x, look::button_padding_y);
    style.FrameRounding = look::widget_rounding;
    style.FrameBorderSize = look::widget_outline_width;
    style.PopupRounding = 10.0f;
    style.PopupBorderSize = 2.0f;
    style.WindowBorderSize = 0.0f;
    style.WindowPadding = ImVec2(8, 6);  // pop-ups and hover texts; the panels set their own
    style.ScrollbarRounding = look::widget_rounding;
    style.ScrollbarSize = 12.0f;
}

}  // namespace palmshore::ui
