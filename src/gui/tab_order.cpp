#include "gui/tab_order.h"

#include <imgui_internal.h>

#include <algorithm>
#include <vector>

namespace palmshore::ui {
namespace {

// The buttons of the frame being drawn and of the one before, in drawing order: Tab picks its
// target among the buttons that were on screen when it was pressed.
std::vector<ImGuiID> previous_frame;
std::vector<ImGuiID> this_frame;
ImGuiID target = 0;

bool key_down(ImGuiKey key) {
    const ImGuiIO& io = ImGui::GetIO();
    int index = io.KeyMap[key];
    return index >= 0 && index < IM_ARRAYSIZE(io.KeysDown) && io.KeysDown[index];
}

}  // namespace

void map_enter_to_activate() {
    // The toolkit presses the focused button with Space only; Enter is what people try first.
    if (key_down(ImGuiKey_Enter) || key_down(ImGuiKey_KeyPadEnter))
        ImGui::GetIO().NavInputs[ImGuiNavInput_Activate] = 1.0f;
}

void begin_tab_frame() {
    this_frame.clear();
    const ImGuiIO& io = ImGui::GetIO();
    if (previous_frame.empty() || io.KeyCtrl || !ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_Tab])) return;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const bool backwards = io.KeyShift;
    auto current = std::find(previous_frame.begin(), previous_frame.end(), g.NavDisableHighlight ? 0 : g.NavId);
    const auto count = static_cast<std::ptrdiff_t>(previous_frame.size());
    std::ptrdiff_t index;
    if (current == previous_frame.end()) index = backwards ? count - 1 : 0;
    else index = ((current - previous_frame.begin()) + (backwards ? count - 1 : 1)) % count;
    target = previous_frame[static_cast<std::size_t>(index)];
}

void tab_stop(ImGuiID id) {
    this_frame.push_back(id);
    if (id != target) return;
    target = 0;
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGui::SetFocusID(id, window);
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
    // A focused button below the fold scrolls into view.
    ImGui::ScrollToBringRectIntoView(window, g.LastItemData.Rect);
}

void end_tab_frame() {
    previous_frame.swap(this_frame);
    // A target that was not drawn this frame (the screen changed) is dropped.
    target = 0;
}

}  // namespace palmshore::ui
