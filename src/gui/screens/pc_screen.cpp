// "Your PC": the PC check's six items, the parallel jobs, and the data folder with its change.
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/frame.h"
#include "gui/look.h"
#include "gui/texts.h"
#include "gui/widgets.h"
#include "platform/dialogs.h"
#include "util/path_text.h"

namespace palmshore {
namespace {

void items_card(const LauncherApp& app, const PcReport& report) {
    ui::Card card;
    std::vector<std::string> labels;
    float widest = 0;
    ImFont* bold = ui::fonts().bold_at(look::body_size);
    for (const PcItem& item : report.items) {
        labels.push_back(in_window_language(item.label));
        widest = std::max(widest, bold->CalcTextSizeA(bold->FontSize, FLT_MAX, 0.0f, labels.back().c_str()).x);
    }
    // Three columns: the badge, the label, and the detail, which takes the card's width less 215
    // points (at least 160) and wraps there; a longer label pushes the details to the right.
    // Positions count from the card's inner edge, where the toolkit's same-line offsets start.
    const float label_left = 20 + look::item_spacing_x;
    const float detail_width = std::max(card.inner_width() - 215.0f, 160.0f);
    const float detail_left = std::max(card.inner_width() - detail_width, label_left + widest + look::item_spacing_x);
    const float wrap_at = ImGui::GetCursorPosX() + card.inner_width();
    for (std::size_t i = 0; i < report.items.size(); ++i) {
        const PcItem& item = report.items[i];
        ui::status_badge(item.status, 20);
        ImGui::SameLine(label_left);
        ui::bold(labels[i].c_str(), look::body_size, look::body_text, false);
        ImGui::SameLine(detail_left);
        ImGui::PushTextWrapPos(wrap_at);
        ui::body(in_window_language(item.detail).c_str());
        ImGui::PopTextWrapPos();
        // A missing runtime gets a way out, not only its address: the page opens in the browser,
        // and the check runs again when the user comes back to the window.
        if (item.status == ItemStatus::Fail && item.label.key == "pc.label.dotnet") {
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + detail_left);
            if (ui::button(text_of("pc.dotnet.open_download", current_language()))) app.open_dotnet_download();
        }
    }
    ui::space(8);
    ui::brown_note(window_text("pc.jobs_line", {{"jobs", report.jobs}}).c_str());
}

void data_folder_card(LauncherApp& app) {
    ui::Card card;
    ui::bold(texts::data_folder.text(), look::body_size);
    ui::brown_note(path_text(app.home.path).c_str());
    ui::brown_note(texts::data_folder_note.text());
    const LocalText& label = app.disk_space_fails() ? texts::use_other_drive : texts::change_folder;
    if (ui::button(label.text()))
        app.data_folder_dialog_closed(platform::choose_folder(texts::folder_dialog_title.text()));
}

}  // namespace

void draw_pc_screen(LauncherApp& app) {
    ui::heading(texts::your_pc.text());
    ui::body(texts::pc_intro.text());
    ui::space(12);
    if (!app.pc_report) return;
    items_card(app, *app.pc_report);
    ui::space(8);
    data_folder_card(app);
    begin_action_row();

    // The normal buttons sit level with the middle of the taller primary one.
    const float row_top = ImGui::GetCursorPosY();
    const float normal_height = ImGui::GetFontSize() + 2 * look::button_padding_y;
    const float lowered = row_top + (look::primary_min_height - normal_height) / 2;
    ImGui::SetCursorPosY(lowered);
    const bool back = ui::button(texts::back.text());
    ImGui::SameLine(0, 6);
    ImGui::SetCursorPosY(row_top);
    const bool go_on = ui::primary_button(texts::continue_.text(), !app.pc_has_failure());
    bool again = false;
    if (app.pc_has_failure()) {
        ImGui::SameLine();
        ImGui::SetCursorPosY(lowered);
        again = ui::button(texts::check_again.text());
    }
    if (back) app.back_to_disc();
    else if (go_on) app.continue_from_pc();
    else if (again) app.check_pc_again();
}

}  // namespace palmshore
