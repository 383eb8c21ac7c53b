#include "gui/tab_order.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "gui/look.h"

namespace palmshore::ui {
namespace {

struct Stop {
    ImGuiID id;
    TabGroup group;
    ImRect box;
};

enum class Move { None, Next, Previous, Left, Right, Up, Down };

// The buttons of the frame being drawn and of the one before, in Tab order: a key picks its
// target among the buttons that were on screen when it was pressed.
std::vector<Stop> previous_frame;
std::vector<Stop> this_frame;
TabGroup current_group = TabGroup::Screen;
ImGuiID target = 0;
// An arrow key pressed since the last frame; the toolkit never sees the arrows, whose own moves
// stop at the edge of each panel.
Move pending_arrow = Move::None;
bool arrow_was_down[4] = {};

int key_index(ImGuiKey key) { return ImGui::GetIO().KeyMap[key]; }

bool key_down(ImGuiKey key) {
    const ImGuiIO& io = ImGui::GetIO();
    int index = key_index(key);
    return index >= 0 && index < IM_ARRAYSIZE(io.KeysDown) && io.KeysDown[index];
}

void take_arrows() {
    constexpr ImGuiKey keys[] = {ImGuiKey_LeftArrow, ImGuiKey_RightArrow, ImGuiKey_UpArrow, ImGuiKey_DownArrow};
    constexpr Move moves[] = {Move::Left, Move::Right, Move::Up, Move::Down};
    ImGuiIO& io = ImGui::GetIO();
    for (int i = 0; i < 4; ++i) {
        const bool down = key_down(keys[i]);
        if (down && !arrow_was_down[i]) pending_arrow = moves[i];
        arrow_was_down[i] = down;
        if (down) io.KeysDown[key_index(keys[i])] = false;
    }
}

bool overlaps_vertically(const ImRect& a, const ImRect& b) { return a.Min.y < b.Max.y && b.Min.y < a.Max.y; }

// The stop an arrow leads to from `from`: left and right stay in the row (boxes that share some
// height); up and down take the nearest row in that direction, and in it the control nearest
// across.
std::optional<std::size_t> arrow_target(const std::vector<Stop>& stops, std::size_t from, Move move) {
    const ImRect& origin = stops[from].box;
    const ImVec2 centre = origin.GetCenter();
    std::optional<std::size_t> best;
    float best_score = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < stops.size(); ++i) {
        if (i == from) continue;
        const ImRect& box = stops[i].box;
        const ImVec2 c = box.GetCenter();
        float score;
        if (move == Move::Left || move == Move::Right) {
            if (!overlaps_vertically(origin, box)) continue;
            const float ahead = move == Move::Right ? c.x - centre.x : centre.x - c.x;
            if (ahead <= 0) continue;
            score = ahead;
        } else {
            const float ahead = move == Move::Down ? box.Min.y - origin.Max.y : origin.Min.y - box.Max.y;
            if (ahead < -1.0f || overlaps_vertically(origin, box)) continue;
            score = std::max(ahead, 0.0f) * 4 + std::fabs(c.x - centre.x);
        }
        if (score < best_score) {
            best_score = score;
            best = i;
        }
    }
    return best;
}

}  // namespace

void map_enter_to_activate() {
    // The toolkit presses the focused button with Space only; Enter is what people try first.
    if (key_down(ImGuiKey_Enter) || key_down(ImGuiKey_KeyPadEnter))
        ImGui::GetIO().NavInputs[ImGuiNavInput_Activate] = 1.0f;
    take_arrows();
}

void begin_tab_frame() {
    this_frame.clear();
    current_group = TabGroup::Screen;
    const ImGuiIO& io = ImGui::GetIO();
    Move move = pending_arrow;
    pending_arrow = Move::None;
    if (!io.KeyCtrl && ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_Tab])) move = io.KeyShift ? Move::Previous : Move::Next;
    if (previous_frame.empty() || move == Move::None) return;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiID focused = g.NavDisableHighlight ? 0 : g.NavId;
    auto current = std::find_if(previous_frame.begin(), previous_frame.end(), [&](const Stop& s) { return s.id == focused; });
    const auto count = static_cast<std::ptrdiff_t>(previous_frame.size());
    std::ptrdiff_t index;
    if (current == previous_frame.end()) {
        // Nothing has the focus yet: any key starts at the first control, or Shift+Tab at the last.
        index = move == Move::Previous ? count - 1 : 0;
    } else if (move == Move::Next || move == Move::Previous) {
        index = ((current - previous_frame.begin()) + (move == Move::Previous ? count - 1 : 1)) % count;
    } else {
        auto found = arrow_target(previous_frame, static_cast<std::size_t>(current - previous_frame.begin()), move);
        if (!found) return;
        index = static_cast<std::ptrdiff_t>(*found);
    }
    target = previous_frame[static_cast<std::size_t>(index)].id;
}

void tab_group(TabGroup group) { current_group = group; }

void tab_stop(ImGuiID id) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    this_frame.push_back(Stop{id, current_group, g.LastItemData.Rect});
    if (id != target) return;
    target = 0;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGui::SetFocusID(id, window);
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
    // A focused button below the fold scrolls into view.
    ImGui::ScrollToBringRectIntoView(window, g.LastItemData.Rect);
}

void end_tab_frame() {
    // The parts in reading order; within a part drawing order, except in the title strip, which is
    // drawn from its right edge: its controls go left to right, and what opens from them (the
    // support pop-up's rows) after them.
    auto strip_place = [](const Stop& s) {
        return s.group == TabGroup::TitleStrip && s.box.Min.y < look::title_strip_height
                   ? s.box.Min.x
                   : std::numeric_limits<float>::max();
    };
    std::stable_sort(this_frame.begin(), this_frame.end(), [&](const Stop& a, const Stop& b) {
        if (a.group != b.group) return a.group < b.group;
        return strip_place(a) < strip_place(b);
    });
    previous_frame.swap(this_frame);
    // A target that was not drawn this frame (the screen changed) is dropped.
    target = 0;
}

}  // namespace palmshore::ui
