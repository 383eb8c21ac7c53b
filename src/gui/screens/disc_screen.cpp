// "Your disc": the user picks or drops the disc image and sees what it is.
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/frame.h"
#include "gui/look.h"
#include "gui/texts.h"
#include "gui/widgets.h"
#include "build_config.h"
#include "disc/check_disc.h"
#include "platform/dialogs.h"
#include "platform/shell_open.h"
#include "util/format_size.h"
#include "util/path_text.h"

namespace palmshore {
namespace {

// A line centred in the column when it fits, wrapped from the left when it does not.
void centred_note(const std::string& line, float width) {
    const float text_width = ImGui::CalcTextSize(line.c_str()).x;
    if (text_width < width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (width - text_width) / 2);
    ui::brown_note(line.c_str());
}

void choose_disc_image(LauncherApp& app) {
    const platform::FileFilter filters[] = {
        {texts::wii_disc_image_filter.text(), {"iso", "wbfs", "rvz", "wia", "ciso", "gcz", "nfs"}},
        {texts::all_files_filter.text(), {}},
    };
    app.disc_dialog_closed(platform::choose_file(texts::disc_dialog_title.text(), filters));
}

// The disc this release builds from, named before the user looks for it: one line per row of the
// known-disc table. A build that knows no disc's executable (a development build) supports none.
std::string needed_discs() {
    std::string lines;
    for (const disc::KnownDisc& known : disc::known_discs()) {
        if (known.main_dol_sha256.empty()) continue;
        const MessageValue region = known.region_key.empty() ? MessageValue(std::string(known.region))
                                                             : MessageValue(MessageList{Message(std::string(known.region_key))});
        if (!lines.empty()) lines += "\n";
        lines += window_text("disc.needs", {{"title", std::string(known.title)}, {"region", region},
                                            {"game_id", std::string(known.game_id)}});
    }
    return lines.empty() ? window_text("disc.needs_none") : lines;
}

void picker_card(LauncherApp& app) {
    ui::Card card;
    const float width = card.inner_width();
    ui::space(4);
    const ImVec2 button_size(260, 42);
    ImFont* font = ui::fonts().bold_at(17);
    ImGui::PushFont(font);
    const float label_width = ImGui::CalcTextSize(texts::choose_disc_image.text()).x;
    ImGui::PopFont();
    const float button_width = std::max(button_size.x, label_width + 2 * look::button_padding_x);
    const float left = ImGui::GetCursorPosX();
    ImGui::SetCursorPosX(left + std::max(0.0f, (width - button_width) / 2));
    if (ui::button(texts::choose_disc_image.text(), button_size, font)) choose_disc_image(app);
    ImGui::SetCursorPosX(left);
    centred_note(texts::drop_note.text(), width);
    ImGui::SetCursorPosX(left);
    centred_note(needed_discs(), width);
    if (app.disc_path) {
        ImGui::SetCursorPosX(left);
        centred_note(path_text(*app.disc_path), width);
    }
}

struct Detail {
    const char* label;
    std::string value;
};

// A grid of two columns: the labels in brown, as wide as the widest, and the values.
void details_grid(const std::vector<Detail>& rows) {
    float label_width = 0;
    for (const Detail& row : rows) label_width = std::max(label_width, ImGui::CalcTextSize(row.label).x);
    for (const Detail& row : rows) {
        ui::brown_note(row.label, false);
        // Counted from the card's inner edge, where the toolkit's same-line offsets start.
        ImGui::SameLine(label_width + look::item_spacing_x);
        ui::body(row.value.c_str());
    }
}

// Two lines beside a badge: a bold one and the text under it.
void badge_header(ItemStatus status, const std::string& title) {
    ui::status_badge(status, 24);
    ImGui::SameLine();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 2);
    ui::bold(title.c_str(), 16);
}

// What to do about a refused image, and where the players' guide shows how to dump a disc.
void next_step(const char* key) {
    if (key != nullptr) {
        ui::space(4);
        ui::bold(window_text(key).c_str(), look::body_size);
    }
    const std::string guide = build_config::guide_address;
    if (guide.empty()) return;
    ui::space(4);
    if (ui::button(window_text("disc.dumping_guide").c_str()))
        platform::open_web_link(guide + "/" + text_of("guide.dumping_page", current_language()));
}

void result_card(const LauncherApp& app) {
    ui::Card card;
    const Result<disc::DiscReport>& result = *app.disc_result;
    if (!result) {
        badge_header(ItemStatus::Fail, texts::not_a_disc_image.text());
        ui::body(failure_in_window_language(result.error()).c_str());
        next_step("disc.next.unreadable");
        return;
    }
    const disc::DiscReport& report = *result;
    const bool supported = report.verdict == disc::DiscVerdict::Supported;
    badge_header(supported ? ItemStatus::Ok : ItemStatus::Fail,
                 window_text("disc.title_line", {{"title", report.title}, {"game_id", report.game_id}}));
    ui::body(in_window_language(disc::verdict_message(report)).c_str());
    std::vector<Detail> details{{texts::format.text(), report.format},
                                {texts::disc_revision.text(), std::to_string(report.revision)}};
    if (!report.main_dol_sha256.empty())
        details.push_back({text_of("disc.main_dol_sha256", current_language()),
                           window_text("disc.sha256_start", {{"digest", report.main_dol_sha256.substr(0, 16)}})});
    if (report.file_count != 0)
        details.push_back({texts::game_data.text(), window_text("disc.game_data_value", {{"count", report.file_count},
                                                                                         {"size", Bytes{report.data_bytes}}})});
    details_grid(details);
    switch (report.verdict) {
        case disc::DiscVerdict::Supported: break;
        case disc::DiscVerdict::OtherGame: next_step("disc.next.other_game"); break;
        case disc::DiscVerdict::NotWii: next_step("disc.next.not_wii"); break;
        // Its verdict already says what to do: dump the disc again.
        case disc::DiscVerdict::ModifiedDol: next_step(nullptr); break;
    }
}

}  // namespace

void draw_disc_screen(LauncherApp& app) {
    draw_update_panel(app);
    ui::heading(texts::your_disc.text());
    ui::body(texts::disc_intro.text());
    ui::space(12);
    picker_card(app);
    ui::space(10);
    if (app.disc_read_running()) {
        ui::spinner(8);
        ImGui::SameLine();
        ui::body(texts::reading_disc.text());
    }
    if (app.disc_result) result_card(app);
    begin_action_row();
    if (ui::primary_button(texts::continue_.text(), app.can_continue_from_disc())) app.continue_from_disc();
}

}  // namespace palmshore
