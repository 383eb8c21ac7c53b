// The side panel: the logo, the stepper of the four steps, and at the bottom the data folder
// button and the launcher's version.
#include <algorithm>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "gui/artwork.h"
#include "gui/frame.h"
#include "gui/look.h"
#include "gui/tab_order.h"
#include "gui/text_boxes.h"
#include "gui/texts.h"
#include "gui/widgets.h"
#include "platform/environment.h"
#include "platform/shell_open.h"
#include "util/version.h"

namespace palmshore {
namespace {

// Side-panel coordinates are used as screen coordinates, since the window sits at (0, 0) with no
// padding.
constexpr float left_margin = 22.0f, top_margin = 40.0f;
// The column runs from x = 22 to 8 pixels short of the panel's right edge; the logo, the steps,
// the button and the notes are all laid out inside it.
constexpr float column_width = look::side_panel_width - left_margin - 8.0f;  // 206
// Each step moves y down by 38 + 4 = 42, so the four steps take 168 pixels from the first step's
// top.
constexpr float step_height = 38.0f, step_gap = 4.0f, step_rounding = 7.0f;

// pill is the step's body, upper a lighter shade painted over its top half, and name the label
// colour.
struct StepColours {
    look::Colour pill, upper, name;
};

StepColours step_colours(StepState state) {
    switch (state) {
        case StepState::Done: return {{160, 112, 64}, {190, 140, 86}, {250, 228, 170}};
        case StepState::Current: return {{76, 166, 62}, {122, 206, 98}, {255, 255, 255}};
        case StepState::Pending: return {{146, 98, 54}, {176, 128, 78}, {240, 222, 190}};
    }
    // Reached only for a StepState value outside the three cases, which gets value-initialised
    // colours.
    return {};
}

// Centres unwrapped text on a point: a 14 x 16 text centred at (50, 50) starts at (43, 42).
void centred_text(ImDrawList* list, ImFont* font, ImVec2 centre, look::Colour colour, const char* text) {
    const ImVec2 size = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text);
    list->AddText(font, font->FontSize, ImVec2(centre.x - size.x / 2, centre.y - size.y / 2), ui::colour(colour), text);
}

// Draws one step of the stepper as a pill with a badge: a check mark once the step is done, or
// else its 1-based number, and then its name. The state comes from step_state for the step and the
// screen now shown.
void draw_step(ImDrawList* list, ImVec2 at, int step, const LocalText& name, Screen screen) {
    const StepState state = step_state(step, screen);
    const StepColours colours = step_colours(state);
    const ImVec2 end(at.x + column_width, at.y + step_height);
    // The shadow is drawn first and 3 pixels lower, so the body covers all of it except a 3-pixel
    // strip under the pill.
    list->AddRectFilled(ImVec2(at.x, at.y + 3), ImVec2(end.x, end.y + 3), ui::colour(look::shadow), step_rounding);
    list->AddRectFilled(at, end, ui::colour(colours.pill), step_rounding);
    // Only the top corners are rounded, so the lower half keeps the pill colour and shows a
    // two-tone body.
    list->AddRectFilled(at, ImVec2(end.x, at.y + step_height / 2), ui::colour(colours.upper), step_rounding,
                        ImDrawFlags_RoundCornersTop);

    const ImVec2 circle(at.x + 20, at.y + step_height / 2);
    const look::Colour cream{250, 228, 170};
    if (state == StepState::Done) {
        list->AddCircleFilled(circle, 11, ui::colour(cream), 24);
        const ImVec2 mark[] = {ImVec2(circle.x - 5, circle.y), ImVec2(circle.x - 1.5f, circle.y + 4),
                               ImVec2(circle.x + 5.5f, circle.y - 4)};
        list->AddPolyline(mark, 3, ui::colour(look::badge_ok), 0, 2.6f);
    } else {
        const bool current = state == StepState::Current;
        list->AddCircleFilled(circle, 11, ui::colour(current ? look::white : cream), 24);
        // step counts from 0, so step 0 shows "1".
        const std::string number = std::to_string(step + 1);
        centred_text(list, ui::fonts().bold_at(13), circle, current ? look::hyperlink : look::widget_rest,
                     number.c_str());
    }
    ImFont* font = ui::fonts().bold_at(15);
    const char* label = name.text();
    const ImVec2 label_size = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, label);
    // Centred vertically: a label 18 pixels tall starts at at.y + (38 - 18) / 2 = at.y + 10.
    const ImVec2 label_at(at.x + 40, at.y + (step_height - label_size.y) / 2);
    list->AddText(font, font->FontSize, label_at, ui::colour(colours.name), label);
    // The whole pill is recorded as the button and the measured label as its text, so the text-box
    // test can check that a long name still fits in the pill.
    text_boxes::button(label, at, end, label_at, ImVec2(label_at.x + label_size.x, label_at.y + label_size.y));
}

// A note at the foot of the column, wrapped at its width, with its bottom at `bottom`; gives its top.
float draw_note(ImDrawList* list, ImFont* font, float bottom, look::Colour colour, const char* text) {
    // Measured with the same wrap width used for drawing, because the note is placed by its
    // bottom: two 16-pixel lines with bottom 700 start at y = 684 - 16 = 668.
    const ImVec2 size = font->CalcTextSizeA(font->FontSize, FLT_MAX, column_width, text);
    const ImVec2 at(left_margin, bottom - size.y);
    list->AddText(font, font->FontSize, at, ui::colour(colour), text, nullptr, column_width);
    text_boxes::text(text, at, ImVec2(at.x + size.x, at.y + size.y));
    return at.y;
}

// The label starts 42 pixels into the button, clear of the 18-pixel icon drawn at 14, and stops 10
// pixels before its right edge; with the 206-pixel column this wraps at 154.
constexpr float folder_label_left = 42.0f, folder_label_right = 10.0f;

ImFont* folder_label_font() { return ui::fonts().bold_at(14); }

// A longer label than the button's width goes on two lines, and the button grows to hold them.
float data_folder_button_height() {
    ImFont* font = folder_label_font();
    const float wrapped = font->CalcTextSizeA(font->FontSize, FLT_MAX, column_width - folder_label_left - folder_label_right,
                                              texts::open_data_folder.text()).y;
    // At least 36 tall, else the wrapped label plus 8 pixels above and below: one 17-pixel line
    // gives 33, so 36; two lines of 17 give 50.
    return std::max(36.0f, wrapped + 16.0f);
}

// Two rectangles and a line: a folder seen from the front.
void draw_folder_icon(ImDrawList* list, ImVec2 at) {
    const ImU32 fill = ui::colour({255, 214, 120});
    const ImU32 line = ui::colour({214, 160, 60});
    list->AddRectFilled(ImVec2(at.x, at.y), ImVec2(at.x + 8, at.y + 4), fill, 2);
    list->AddRectFilled(ImVec2(at.x, at.y + 2), ImVec2(at.x + 18, at.y + 14), fill, 2);
    list->AddLine(ImVec2(at.x + 1, at.y + 5), ImVec2(at.x + 17, at.y + 5), line, 1.0f);
}

// A clickable area of the panel, drawn by its caller, that the keyboard reaches in its turn.
struct PanelButton {
    ImGuiID id = 0;
    ImRect box;
    bool hovered = false, held = false, pressed = false;
};

// Registers the box as a toolkit item so it gets hover, press and keyboard focus; nullopt when
// ItemAdd rejects it, and then the caller draws nothing.
std::optional<PanelButton> panel_button(const char* name, ImVec2 at, ImVec2 size) {
    PanelButton button;
    ImGui::SetCursorScreenPos(at);
    button.id = ImGui::GetID(name);
    button.box = ImRect(at, ImVec2(at.x + size.x, at.y + size.y));
    // ItemSize moves the layout cursor over the box before ItemAdd registers it.
    ImGui::ItemSize(button.box);
    if (!ImGui::ItemAdd(button.box, button.id)) return std::nullopt;
    button.pressed = ImGui::ButtonBehavior(button.box, button.id, &button.hovered, &button.held);
    // Called after ItemAdd because tab_stop reads the last item's rectangle and may move the focus
    // to this id.
    ui::tab_stop(button.id);
    return button;
}

void draw_data_folder_button(LauncherApp& app, ImVec2 at) {
    // The height and the label below use the same wrap width, so the box and its label agree on
    // the line count.
    const ImVec2 size(column_width, data_folder_button_height());
    const auto button = panel_button("open data folder", at, size);
    if (!button) return;
    const ImRect& box = button->box;
    const ImGuiID id = button->id;
    const bool hovered = button->hovered, held = button->held, pressed = button->pressed;

    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(ImVec2(box.Min.x, box.Min.y + 3), ImVec2(box.Max.x, box.Max.y + 3), ui::colour(look::shadow),
                        step_rounding);
    // Held takes priority over hovered, so a pressed button keeps its pressed look while the
    // pointer stays on it.
    const look::Colour body = held ? look::widget_pressed : hovered ? look::widget_hovered : look::widget_rest;
    list->AddRectFilled(box.Min, box.Max, ui::colour(body), step_rounding);
    list->AddRect(box.Min, box.Max, ui::colour(look::widget_outline), step_rounding, 0, 1.5f);
    // Vertically centred icon: in a 36-tall button it starts 11 pixels down.
    draw_folder_icon(list, ImVec2(box.Min.x + 14, box.Min.y + (size.y - 14) / 2));
    ImFont* font = folder_label_font();
    const char* label = texts::open_data_folder.text();
    const float wrap = column_width - folder_label_left - folder_label_right;
    const ImVec2 label_size = font->CalcTextSizeA(font->FontSize, FLT_MAX, wrap, label);
    const ImVec2 label_at(box.Min.x + folder_label_left, box.Min.y + (size.y - label_size.y) / 2);
    list->AddText(font, font->FontSize, label_at, ui::colour(look::widget_text), label, nullptr, wrap);
    text_boxes::button(label, box.Min, box.Max, label_at, ImVec2(label_at.x + label_size.x, label_at.y + label_size.y));
    ImGui::RenderNavHighlight(box, id);
    ui::hover_text(texts::open_data_folder_hover.text());
    // The press is acted on after the button is drawn, so this frame still shows it.
    if (pressed) app.open_data_folder();
}

// The licences of the libraries inside the launcher, which the Windows build puts beside the exe.
// Where there are none, as in a development build, the version stays plain text.
const std::optional<std::filesystem::path>& notices_file() {
    // Looked up once, on the first call, and kept for the rest of the run. The error_code overload
    // makes a failed check count as no file instead of throwing.
    static const std::optional<std::filesystem::path> file = []() -> std::optional<std::filesystem::path> {
        auto program = platform::own_executable_path();
        if (!program) return std::nullopt;
        std::error_code error;
        auto path = program->parent_path() / "THIRD-PARTY-NOTICES.txt";
        if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
        return path;
    }();
    return file;
}

// The version line opens the notices, underlined while the pointer is on it.
void draw_notices_link(ImFont* font, ImVec2 at, const std::string& version) {
    // Without the file this draws nothing and the version stays the plain note that draw_note
    // already drew.
    const auto& file = notices_file();
    if (!file) return;
    // Measured like the note it sits on, so the clickable box covers the version text exactly.
    const ImVec2 size = font->CalcTextSizeA(font->FontSize, FLT_MAX, column_width, version.c_str());
    const auto link = panel_button("third-party notices", at, size);
    if (!link) return;
    const ImRect& box = link->box;
    // Only the underline is drawn here; the text itself comes from draw_note.
    if (link->hovered)
        ImGui::GetWindowDrawList()->AddLine(ImVec2(box.Min.x, box.Max.y), box.Max, ui::colour(look::body_text), 1.0f);
    ImGui::RenderNavHighlight(box, link->id);
    ui::hover_text(texts::third_party_notices_hover.text());
    if (link->pressed) platform::open_folder(*file);
}

}  // namespace

// Draws the side panel as a fixed window, without decorations or background, filling the display's
// height at the left edge. Top to bottom come the logo and the four steps; from the bottom up come
// the version, an optional development note and the data folder button, each placed by the top of
// the one under it.
void draw_side_panel(WindowFrame& frame) {
    LauncherApp& app = frame.app;
    const float height = ImGui::GetIO().DisplaySize.y;
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(look::side_panel_width, height));
    // Popped only after End, so the zero padding holds for the whole window.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("side panel", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoScrollWithMouse);
    ui::sharp_edges(ImGui::GetWindowDrawList());
    ImDrawList* list = ImGui::GetWindowDrawList();

    const ImVec2 logo_at(left_margin, top_margin);
    // The logo is scaled to the column width while keeping its proportions: height = column width
    // × logo_height / logo_width.
    const float logo_height = column_width * artwork::logo_height / artwork::logo_width;
    // Without a logo its space is still kept, so the steps stay in the same place.
    if (frame.logo != nullptr)
        list->AddImage(frame.logo, logo_at, ImVec2(logo_at.x + column_width, logo_at.y + logo_height));

    // The steps, the button and the notes all keep to the column.
    text_boxes::push_card(left_margin, left_margin + column_width);
    // Indexed by step 0 to 3, in the same order as the loop below.
    const LocalText* names[] = {&texts::your_disc, &texts::your_pc, &texts::build, &texts::play_step};
    float y = logo_at.y + logo_height + 22;
    for (int step = 0; step < 4; ++step) {
        draw_step(list, ImVec2(left_margin, y), step, *names[step], app.screen);
        y += step_height + step_gap;
    }

    // From the bottom up: the version, the development note, then the button.
    ImFont* font = ui::fonts().body;
    // The lowest note's bottom sits 14 pixels above the window's bottom.
    float bottom = height - 14;
    const std::string version = window_text("launcher_version", {{"version", std::string(launcher_version)}});
    // draw_note returns the note's top, which becomes the bottom for whatever sits above it.
    bottom = draw_note(list, font, bottom, look::body_text, version.c_str());
    // Placed on the version note's top-left corner, so the link covers the text already drawn.
    draw_notices_link(font, ImVec2(left_margin, bottom), version);
    if (app.dev_toolchain) bottom = draw_note(list, font, bottom - 2, look::badge_warn, texts::development_toolchain.text());
    // The button's bottom ends 2 + 6 = 8 pixels above the topmost note, so its place moves up when
    // the development note is shown or a note wraps.
    draw_data_folder_button(app, ImVec2(left_margin, bottom - 2 - 6 - data_folder_button_height()));
    // Matches push_card above; the card stack must be empty again before end_frame.
    text_boxes::pop_card();
    ImGui::End();
    ImGui::PopStyleVar();
}

}  // namespace palmshore
