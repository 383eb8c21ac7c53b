// "Building the game": the six stages, the running stage's progress, the log as it arrives, and
// what to do when the build stops: Retry, Copy log, Open log folder.
#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "gui/build_view.h"
#include "gui/frame.h"
#include "gui/look.h"
#include "gui/tab_order.h"
#include "gui/texts.h"
#include "gui/widgets.h"
#include "pipeline/stage.h"

namespace palmshore {
namespace {

// Side of the square each stage's marker takes; the marker's centre sits half of it in from the
// row's corner.
constexpr float stage_marker = 18.0f;
constexpr float log_line_height = 16.0f;
constexpr float log_margin = 10.0f;
constexpr float log_rounding = 8.0f;

// No outcome means the build is still running; the return after the switch covers a kind value
// outside the three listed.
const LocalText& heading_of(const std::optional<Outcome>& outcome) {
    if (!outcome) return texts::building_the_game;
    switch (outcome->kind) {
        case Outcome::Kind::Done: return texts::done;
        case Outcome::Kind::Cancelled: return texts::stopped;
        case Outcome::Kind::Failed: return texts::build_stopped;
    }
    return texts::building_the_game;
}

void stage_row(const BuildProgressView& view, Stage stage) {
    // A stage listed in stages_done counts as finished even while view.stage still names it, so it
    // is never drawn as current as well.
    const bool finished = std::ranges::find(view.stages_done, stage) != view.stages_done.end();
    const bool current = !finished && view.stage == stage;
    const bool failed = current && view.outcome && view.outcome->kind == Outcome::Kind::Failed;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // For a row whose cursor is at (100, 200), the centre is (109, 210), one point below the
    // square's middle.
    const ImVec2 centre(at.x + stage_marker / 2, at.y + stage_marker / 2 + 1);
    ImDrawList* list = ImGui::GetWindowDrawList();
    if (finished) {
        ui::draw_status_badge(list, centre, ItemStatus::Ok, stage_marker);
    } else if (failed) {
        ui::draw_status_badge(list, centre, ItemStatus::Fail, stage_marker);
    } else if (current) {
        list->AddCircleFilled(centre, 9.0f, ui::colour(look::stage_current), 24);
        list->AddCircleFilled(centre, 4.0f, ui::colour(look::white), 16);
    } else {
        // The stroke of 2 points is centred on radius 7, so the ring spans radii 6 to 8, inside
        // the 9-point filled circle of the current stage.
        list->AddCircle(centre, 8.0f - 1.0f, ui::colour(look::stage_pending), 24, 2.0f);
    }
    // The draw list does not move the cursor, so this empty item reserves the marker's square for
    // SameLine to place the name beside it.
    ImGui::Dummy(ImVec2(stage_marker, stage_marker));
    ImGui::SameLine();
    const std::string name = window_text(std::string(stage_name_key(stage)));
    if (current) ui::bold(name.c_str(), look::body_size);
    else if (finished) ui::body(name.c_str());
    else ui::brown_note(name.c_str());
}

// A bar with the stage's fraction, or a block sliding along it when the stage gives none.
void progress_bar(std::optional<float> fraction) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const float height = 16.0f;
    // The space is reserved first; the rectangles are then drawn over it by screen position.
    ImGui::Dummy(ImVec2(width, height));
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 end(at.x + width, at.y + height);
    list->AddRectFilled(at, end, ui::colour(look::extreme_background), look::widget_rounding);
    float from = 0.0f, to = 0.0f;
    if (fraction) {
        to = std::clamp(*fraction, 0.0f, 1.0f);
    } else {
        // Once across every 1.5 seconds; the 250 ms repaint of a running build moves it.
        const float phase = static_cast<float>(std::fmod(ImGui::GetTime() / 1.5, 1.0));
        // The block is 0.3 of the bar wide and slides in and out at the ends: phase 0.1 gives 0 to
        // 0.13, phase 0.5 gives 0.35 to 0.65, and phase 0.9 gives 0.87 to 1.
        from = std::max(0.0f, phase * 1.3f - 0.3f);
        to = std::min(1.0f, phase * 1.3f);
    }
    // Nothing is drawn for a fraction of 0 or a phase of 0, where the range is empty.
    if (to > from)
        list->AddRectFilled(ImVec2(at.x + from * width, at.y), ImVec2(at.x + to * width, end.y),
                            ui::colour(look::stage_current), look::widget_rounding);
}

void progress_card(const BuildProgressView& view) {
    ui::Card card;
    for (Stage stage : all_stages) stage_row(view, stage);
    // Once the build has stopped, only the stage list stays, without bar, detail or time left.
    if (view.outcome) return;
    ui::space(8);
    progress_bar(view.fraction);
    ui::brown_note(in_window_language(view.detail).c_str(), false);
    if (view.seconds_left) {
        const std::string left =
            window_text("build.time_left", {{"time", time_left_text(*view.seconds_left, current_language())}});
        const float width = ImGui::CalcTextSize(left.c_str()).x;
        // This right-aligns the time on the detail's line; a text wider than the card gives 0,
        // which the toolkit takes as right after the detail.
        ImGui::SameLine(std::max(card.inner_width() - width, 0.0f));
        ui::brown_note(left.c_str(), false);
    }
}

void failure_card(const Outcome& outcome) {
    ui::Card card(ui::Card::Kind::FailureCard);
    const std::string title =
        window_text("build.failed_stage", {{"stage", std::string(text_of(stage_name_key(outcome.stage), current_language()))}});
    ui::bold(title.c_str(), look::body_size, look::error_red);
    // The reason wins; only an empty reason falls back to the message.
    ui::body(in_window_language(outcome.reason.empty() ? failure_message(outcome.message) : outcome.reason).c_str());
    ui::brown_note(in_window_language(outcome.hint).c_str());
}

// The log, oldest line first, in a dark panel that stays at its end while lines arrive, unless
// the user has scrolled up to read.
void log_panel(const BuildProgressView& view, bool tall) {
    const int rows = tall ? 18 : 6;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::colour4(look::log_fill));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, log_rounding);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(log_margin, log_margin));
    // The height fits the rows exactly: 6 rows give 16 × 6 + 2 × 10 = 116 points, 18 rows give
    // 308.
    ImGui::BeginChild("log", ImVec2(0, log_line_height * rows + 2 * log_margin), false,
                      ImGuiWindowFlags_AlwaysUseWindowPadding);
    // The test uses the scroll limits left by the previous frame, before this frame's new lines,
    // with one point of slack.
    const bool at_end = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1.0f;
    ImGui::PushFont(ui::fonts().mono);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::colour4(look::log_text));
    // Each line takes exactly 16 points whatever the monospace font's size, which keeps the row
    // count above true.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, log_line_height - ImGui::GetFontSize()));
    ImGui::PushTextWrapPos(-1.0f);
    // Long lines end at the panel's edge; "Copy log" gives them whole.
    for (const std::string& line : view.log_lines) {
        ui::note_glyphs(line);
        ImGui::TextUnformatted(line.c_str(), line.c_str() + line.size());
    }
    // The pops run in reverse order of the pushes: these four belong inside the child, and the
    // last two after EndChild undo its rounding, padding and fill.
    ImGui::PopTextWrapPos();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    ImGui::PopFont();
    // Called after the lines are laid out, so the view is pinned to the newest line only if it was
    // already at the end.
    if (at_end) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
}

// SDL returns 0 when the text was put on the clipboard.
bool put_on_clipboard(const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; }

void footer(LauncherApp& app, const BuildProgressView& view) {
    if (!view.outcome) {
        const bool cancel = ui::button(texts::cancel.text());
        ImGui::SameLine();
        const float button_height = ImGui::GetItemRectSize().y;
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 4));
        // With the frame padding of 4, the checkbox's frame is centred on the cancel button's
        // height.
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (button_height - ImGui::GetFrameHeight()) / 2);
        ImGui::Checkbox(texts::more_log_lines.text(), &app.more_log_lines);
        ui::tab_stop(ImGui::GetItemID());
        ImGui::PopStyleVar();
        if (cancel) app.cancel_build();
        return;
    }
    // A finished build has no footer at all.
    if (view.outcome->kind == Outcome::Kind::Done) return;

    // The normal buttons sit level with the middle of the taller primary one.
    const float row_top = ImGui::GetCursorPosY();
    const float normal_height = ImGui::GetFontSize() + 2 * look::button_padding_y;
    // For example, with a primary height of 40 and a normal height of 30, the normal buttons start
    // 5 points below the row's top.
    const float lowered = row_top + (look::primary_min_height - normal_height) / 2;
    const bool retry = ui::primary_button(texts::retry.text(), !app.self_update_running());
    bool copy = false, open = false;
    // Copy log and Open log folder are shown only when the build has a log file.
    if (view.log_path) {
        ImGui::SameLine();
        ImGui::SetCursorPosY(lowered);
        copy = ui::button(app.log_copied ? texts::copied.text() : texts::copy_log.text());
        ImGui::SameLine();
        ImGui::SetCursorPosY(lowered);
        open = ui::button(texts::open_log_folder.text());
    }
    if (view.outcome->kind == Outcome::Kind::Cancelled) ui::brown_note(texts::next_run_continues.text());
    // At most one action runs per frame, in the order Retry, Copy log, Open log folder.
    if (retry) app.start_build();
    else if (copy) app.copy_log(put_on_clipboard);
    else if (open) app.open_log_folder();
}

}  // namespace

void draw_building_screen(LauncherApp& app) {
    // Without a build record the screen stays empty.
    if (!app.build) return;
    // One copy under the record's lock; the build goes on while the frame is drawn from it.
    const BuildProgressView view = app.build->progress->snapshot();
    ui::heading(heading_of(view.outcome).text());
    ui::space(8);
    progress_card(view);
    if (view.outcome && view.outcome->kind == Outcome::Kind::Failed) {
        ui::space(8);
        failure_card(*view.outcome);
    }
    ui::space(8);
    // The panel grows to 18 rows once the build has stopped or when the user asked for more log
    // lines.
    log_panel(view, view.outcome.has_value() || app.more_log_lines);
    ui::space(10);
    footer(app, view);
}

}  // namespace palmshore
