#include "gui/frame.h"

#include <algorithm>

#include "gui/look.h"
#include "gui/texts.h"
#include "gui/tab_order.h"
#include "gui/widgets.h"

namespace palmshore {
namespace {

// The main card's place: right of the side panel, below the title strip, with room for its
// shadow along the bottom.
constexpr float card_left = look::side_panel_width + 4.0f;
constexpr float card_right_gap = 14.0f;
constexpr float card_bottom_gap = 22.0f;

constexpr ImGuiWindowFlags panel_flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus;

// The screen's action row: the height it took last frame, kept free below the scrolling content,
// and whether the screen drawn now has begun it.
struct ActionRow {
    float reserved = 0.0f;
    bool begun = false;
    float top = 0.0f;
    ImVec2 content_layout;
};
ActionRow action_row;

// Ends the scrolling part of the main card, noting its layout.
void end_screen_content() {
    ImGui::PopTextWrapPos();
    action_row.content_layout =
        ImVec2(ImGui::GetCursorPosY(), ImGui::GetCurrentWindow()->ScrollbarY ? 1.0f : 0.0f);
    ImGui::EndChild();
}

ImRect main_card_rect() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    return ImRect(ImVec2(card_left, look::title_strip_height),
                  ImVec2(display.x - card_right_gap, display.y - card_bottom_gap));
}

void draw_background(WindowFrame& frame) {
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    ui::sharp_edges(list);
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    // Under the main card's opaque middle the scene is never seen; its rounded corners and its
    // shadow below it are, so they stay in.
    const ImRect card = main_card_rect();
    const float corner = look::main_card_rounding;
    const BackgroundHole hidden{card.Min.x + corner, card.Min.y + corner, card.Max.x - corner, card.Max.y - corner};
    // The still scene is the one of the first moment, whenever it is drawn.
    const float time = frame.still ? 0.0f : static_cast<float>(ImGui::GetTime());
    if (frame.background) add_background_paint(list, *frame.background, time, hidden);
    else list->AddRectFilled(ImVec2(0, 0), size, ui::colour(look::plain_background));
    const float half = look::window_border_width / 2;
    list->AddRect(ImVec2(half, half), ImVec2(size.x - half, size.y - half), ui::colour(look::window_border), 0.0f, 0,
                  look::window_border_width);
}

void draw_banner(LauncherApp& app) {
    if (!app.error) return;
    bool dismissed = false;
    {
        ui::Card banner(ui::Card::Kind::Banner);
        // The message wraps before the small dismiss button at the right.
        const float button_width = 30.0f;
        const float left = ImGui::GetCursorPosX();
        ImGui::PushTextWrapPos(left + banner.inner_width() - button_width - look::item_spacing_x);
        ui::text(failure_in_window_language(*app.error).c_str(), ui::fonts().body, look::error_red);
        ImGui::PopTextWrapPos();
        ImGui::SameLine(banner.inner_width() - button_width);  // from the card's inner edge
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(9, 2));
        dismissed = ui::button(text_of("dismiss", current_language()));
        ImGui::PopStyleVar();
    }
    if (dismissed) app.dismiss_error();
    ui::space(4.0f);
}

void draw_main_card(WindowFrame& frame) {
    const ImRect card = main_card_rect();
    const ImVec2 min = card.Min, max = card.Max;
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const float shadow = look::main_card_shadow_offset;
    list->AddRectFilled(ImVec2(min.x, min.y + shadow), ImVec2(max.x, max.y + shadow), ui::colour(look::shadow),
                        look::main_card_rounding);
    list->AddRectFilled(min, max, ui::colour(look::main_card_fill), look::main_card_rounding);
    const float half = look::main_card_outline_width / 2;
    list->AddRect(ImVec2(min.x + half, min.y + half), ImVec2(max.x - half, max.y - half),
                  ui::colour(look::main_card_outline), look::main_card_rounding, 0, look::main_card_outline_width);

    // The screens scroll inside the card's margins, across its whole width.
    ImGui::SetNextWindowPos(ImVec2(min.x + look::main_card_margin_x, min.y + look::main_card_margin_y));
    ImGui::SetNextWindowSize(ImVec2(max.x - min.x - 2 * look::main_card_margin_x,
                                    max.y - min.y - 2 * look::main_card_margin_y));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("main card", nullptr, panel_flags);
    ui::sharp_edges(ImGui::GetWindowDrawList());
    // The content scrolls above the screen's action row, which stays in view at the card's foot,
    // so that the way on never hides under the fold when a detail wraps.
    // Each screen's widgets are its own: "Continue" on one screen is not "Continue" on the next,
    // so a press that changes the screen does not stay held on the new one. (Pushed here, in the
    // card, since the action row is drawn there.)
    ImGui::PushID(static_cast<int>(frame.app.screen));
    action_row.begun = false;
    ImGui::BeginChild("screen", ImVec2(0, -action_row.reserved), false,
                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground);
    ui::sharp_edges(ImGui::GetWindowDrawList());
    ImGui::PushTextWrapPos(0.0f);
    draw_banner(frame.app);
    switch (frame.app.screen) {
        case Screen::Disc: draw_disc_screen(frame.app); break;
        case Screen::PcCheck: draw_pc_screen(frame.app); break;
        case Screen::BuildPlan: draw_build_plan_screen(frame.app); break;
        case Screen::Building: draw_building_screen(frame.app); break;
        case Screen::Ready: draw_ready_screen(frame.app); break;
        case Screen::Installed: draw_installed_screen(frame.app); break;
    }
    float reserved = 0.0f;
    if (action_row.begun) {
        ImGui::PopTextWrapPos();
        reserved = look::action_row_gap + ImGui::GetCursorPosY() - action_row.top - look::item_spacing_y;
    } else {
        end_screen_content();
    }
    ImGui::PopID();
    action_row.reserved = std::max(reserved, 0.0f);
    frame.card_layout = ImVec4(action_row.content_layout.x, action_row.content_layout.y, action_row.reserved, 0.0f);
    ImGui::End();
    ImGui::PopStyleVar();
}

}  // namespace

void begin_action_row() {
    if (action_row.begun) return;
    end_screen_content();
    action_row.begun = true;
    // The row keeps the gap above it and sits on the card's foot.
    const float top = ImGui::GetWindowHeight() - action_row.reserved + look::action_row_gap;
    ImGui::SetCursorPosY(top);
    action_row.top = top;
    ImGui::PushTextWrapPos(0.0f);
}

void draw_frame(WindowFrame& frame) {
    ui::begin_tab_frame();
    ui::begin_hover_frame();
    frame.app.begin_frame();
    if (frame.focus_gained) {
        frame.focus_gained = false;
        frame.app.window_focus_gained();
    }
    frame.app.drop_files(frame.dropped);
    frame.dropped.clear();
    draw_background(frame);
    ui::tab_group(ui::TabGroup::SidePanel);
    draw_side_panel(frame);
    ui::tab_group(ui::TabGroup::TitleStrip);
    draw_title_strip(frame);
    ui::tab_group(ui::TabGroup::Screen);
    draw_main_card(frame);
    ui::end_tab_frame();
}

}  // namespace palmshore
