#include "gui/frame.h"

#include "gui/look.h"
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

ImRect main_card_rect() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    return ImRect(ImVec2(card_left, look::title_strip_height),
                  ImVec2(display.x - card_right_gap, display.y - card_bottom_gap));
}

void draw_background(WindowFrame& frame) {
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    // Under the main card's opaque middle the scene is never seen; its rounded corners and its
    // shadow below it are, so they stay in.
    const ImRect card = main_card_rect();
    const float corner = look::main_card_rounding;
    const BackgroundHole hidden{card.Min.x + corner, card.Min.y + corner, card.Max.x - corner, card.Max.y - corner};
    if (frame.background) add_background_paint(list, *frame.background, static_cast<float>(ImGui::GetTime()), hidden);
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
        ui::text(app.error->c_str(), ui::fonts().body, look::error_red);
        ImGui::PopTextWrapPos();
        ImGui::SameLine(banner.inner_width() - button_width);  // from the card's inner edge
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(9, 2));
        dismissed = ui::button("X");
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
    ImGui::Begin("main card", nullptr, panel_flags & ~ImGuiWindowFlags_NoScrollbar);
    ImGui::PushTextWrapPos(0.0f);
    draw_banner(frame.app);
    // Each screen's widgets are its own: "Continue" on one screen is not "Continue" on the next,
    // so a press that changes the screen does not stay held on the new one.
    ImGui::PushID(static_cast<int>(frame.app.screen));
    switch (frame.app.screen) {
        case Screen::Disc: draw_disc_screen(frame.app); break;
        case Screen::PcCheck: draw_pc_screen(frame.app); break;
        default: draw_placeholder_screen(frame.app); break;
    }
    ImGui::PopID();
    ImGui::PopTextWrapPos();
    ImGui::End();
    ImGui::PopStyleVar();
}

}  // namespace

void draw_frame(WindowFrame& frame) {
    ui::begin_tab_frame();
    frame.app.begin_frame();
    frame.app.drop_files(frame.dropped);
    frame.dropped.clear();
    draw_background(frame);
    draw_side_panel(frame);
    draw_title_strip(frame);
    draw_main_card(frame);
    ui::end_tab_frame();
}

}  // namespace palmshore
