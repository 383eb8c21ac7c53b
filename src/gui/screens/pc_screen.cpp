// "Your PC": the PC check's six items, the parallel jobs, and the data folder with its change.
#include <fmt/format.h>

#include <algorithm>

#include "gui/frame.h"
#include "gui/look.h"
#include "gui/texts.h"
#include "gui/widgets.h"
#include "platform/dialogs.h"
#include "util/path_text.h"

namespace palmshore {
namespace {

// The labels that read differently in Spanish; the others are the same in both.
const char* item_label(const std::string& label) {
    if (label == "Memory") return texts::memory.text();
    if (label == "Processor") return texts::processor.text();
    if (label == "Disk space") return texts::disk_space.text();
    if (label == "Smart App Control") return texts::smart_app_control.text();
    return label.c_str();
}

// The details that carry no figures have the window's language; the others stay as the check
// wrote them.
const char* item_detail(const std::string& detail) {
    for (const LocalText* text :
         {&texts::smart_app_control_on, &texts::smart_app_control_evaluation, &texts::smart_app_control_off}) {
        if (detail == text->english) return text->text();
    }
    return detail.c_str();
}

void items_card(const PcReport& report) {
    ui::Card card;
    // Three columns: the badge, the label, and the detail, which takes the card's width less 215
    // points (at least 160) and wraps there.
    // Positions count from the card's inner edge, where the toolkit's same-line offsets start.
    const float detail_width = std::max(card.inner_width() - 215.0f, 160.0f);
    const float detail_left = std::max(card.inner_width() - detail_width, 0.0f);
    const float wrap_at = ImGui::GetCursorPosX() + detail_left + detail_width;
    for (const PcItem& item : report.items) {
        ui::status_badge(item.status, 20);
        ImGui::SameLine(20 + look::item_spacing_x);
        ui::bold(item_label(item.label), look::body_size, look::body_text, false);
        ImGui::SameLine(detail_left);
        ImGui::PushTextWrapPos(wrap_at);
        ui::body(item_detail(item.detail));
        ImGui::PopTextWrapPos();
    }
    ui::space(8);
    ui::brown_note(fmt::format("{} {} {}", texts::build_will_run.text(), report.jobs, texts::jobs_in_parallel.text()).c_str());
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
    items_card(*app.pc_report);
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
