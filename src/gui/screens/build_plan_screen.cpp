// "Before the first build": what the build downloads, how long it takes and how much disk it
// needs, and the button that starts it.
#include <algorithm>
#include <string>

#include "gui/build_plan.h"
#include "gui/frame.h"
#include "gui/look.h"
#include "gui/texts.h"
#include "gui/widgets.h"
#include "manifest/manifest.h"

namespace palmshore {
namespace {

// The pin files are read when the screen is entered, not in every frame of the moving beach.
struct PlanCache {
    int frame = -2;
    BuildPlan plan;
};

const BuildPlan& current_plan(const LauncherApp& app) {
    static PlanCache cache;
    const int frame = ImGui::GetFrameCount();
    const PcReport* pc = app.pc_report ? &*app.pc_report : nullptr;
    const std::uint64_t data_bytes = app.disc_report() != nullptr ? app.disc_report()->data_bytes : 0;
    const bool same = cache.frame == frame - 1 && cache.plan.home == app.home.path &&
                      cache.plan.dev_toolchain == app.dev_toolchain &&
                      cache.plan.jobs == (pc != nullptr ? pc->jobs : 4);
    if (!same) {
        static const std::vector<Entry> manifest = load_manifest();
        cache.plan = plan_build(app.home, manifest, app.dev_toolchain, pc, data_bytes);
    }
    cache.frame = frame;
    return cache.plan;
}

void plan_card(const BuildPlan& plan) {
    ui::Card card;
    const Language language = current_language();
    const std::string rows[][2] = {
        {texts::download_row.text(), plan_download_text(plan, language)},
        {texts::time.text(), plan_time_text(plan, language)},
        {texts::disk.text(), plan_disk_text(plan, language)},
        {texts::your_game.text(), texts::your_game_note.text()},
    };
    // The values wrap at the card's inner width less 115 points, at least 160; the labels take
    // what is left on their left, or push the values right when they need more.
    ImFont* bold = ui::fonts().bold_at(look::body_size);
    float widest = 0;
    for (const auto& row : rows)
        widest = std::max(widest, bold->CalcTextSizeA(bold->FontSize, FLT_MAX, 0.0f, row[0].c_str()).x);
    const float value_width = std::max(card.inner_width() - 115.0f, 160.0f);
    const float value_left = std::max(card.inner_width() - value_width, widest + look::item_spacing_x);
    const float wrap_at = ImGui::GetCursorPosX() + card.inner_width();
    for (const auto& [label, value] : rows) {
        ui::bold(label.c_str(), look::body_size, look::body_text, false);
        ImGui::SameLine(value_left);
        ImGui::PushTextWrapPos(wrap_at);
        ui::body(value.c_str());
        ImGui::PopTextWrapPos();
    }
}

}  // namespace

void draw_build_plan_screen(LauncherApp& app) {
    ui::heading(texts::before_first_build.text());
    ui::space(8);
    plan_card(current_plan(app));
    ui::space(8);
    ui::brown_note(texts::antivirus_tip.text());
    begin_action_row();

    // The normal button sits level with the middle of the taller primary one.
    const float row_top = ImGui::GetCursorPosY();
    const float normal_height = ImGui::GetFontSize() + 2 * look::button_padding_y;
    ImGui::SetCursorPosY(row_top + (look::primary_min_height - normal_height) / 2);
    const bool back = ui::button(texts::back.text());
    ImGui::SameLine(0, 6);
    ImGui::SetCursorPosY(row_top);
    const bool start = ui::primary_button(texts::start.text(), !app.self_update_running());
    if (back) app.back_from_build_plan();
    else if (start) app.start_build();
}

}  // namespace palmshore
