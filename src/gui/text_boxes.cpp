/*
 * Records each text the widgets draw, with its own box and the box it must stay inside, and writes
 * one frame's records to a file named by an environment variable. state() reads that variable
 * once; when it is absent or empty, every entry point returns early. push_card and pop_card keep a
 * stack of left and right bounds; text and button take the innermost one as the allowed column, or
 * else the current window's inner clip area. Records build up in lines over a frame, and end_frame
 * puts the screen name in front, clears the frame's lines and cards, and writes the file only when
 * the content differs from the last write that succeeded.
 */
#include "gui/text_boxes.h"

#include <imgui_internal.h>

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/input_file.h"
#include "texts/language.h"
#include "texts/text_table.h"
#include "util/file_ops.h"

namespace palmshore::text_boxes {
namespace {

// The vertical edges of a box that bounds only left and right, written out as -1e9 and 1e9.
constexpr float far = 1e9f;

// cards is the stack of left and right bounds; lines holds this frame's records; written holds the
// last content written, so that an unchanged frame skips the write.
struct State {
    std::filesystem::path file;
    std::vector<std::pair<float, float>> cards;
    std::string lines;
    std::string written;
};

// Decided once, on the UI thread, which is the only one that draws.
State* state() {
    // Read once, on the first call; an absent or empty variable leaves the mode off for the whole
    // run.
    static std::optional<State> held = []() -> std::optional<State> {
        auto file = platform::environment_variable("PALMSHORE_LAUNCHER_TEXT_BOXES");
        if (!file || file->empty()) return std::nullopt;
        return State{std::filesystem::path(*file), {}, {}, {}};
    }();
    return held ? &*held : nullptr;
}

// What is on one line of the file stays on it.
std::string one_line(const char* text) {
    // Tabs and line breaks become spaces, because records are split by tabs and by lines.
    std::string line(text);
    for (char& c : line)
        if (c == '\n' || c == '\t' || c == '\r') c = ' ';
    return line;
}

void add(const char* kind, const char* text, ImVec2 min, ImVec2 max, ImVec2 box_min, ImVec2 box_max) {
    // Callers check enabled() first, so s is not null here.
    State* s = state();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect clip = window->ClipRect;
    s->lines += fmt::format("{}\t{}\t{:.1f} {:.1f} {:.1f} {:.1f}\t{:.1f} {:.1f} {:.1f} {:.1f}\t{:.1f} {:.1f} {:.1f} {:.1f}\t{}\n",
                            kind, window->Name, min.x, min.y, max.x, max.y, box_min.x, box_min.y, box_max.x,
                            box_max.y, clip.Min.x, clip.Min.y, clip.Max.x, clip.Max.y, one_line(text));
}

// The card's inner edges, or else the panel's area without its scroll bar.
std::pair<float, float> column() {
    State* s = state();
    // The innermost card wins; push_card and pop_card must pair up within a frame.
    if (!s->cards.empty()) return s->cards.back();
    const ImRect inner = ImGui::GetCurrentWindow()->InnerClipRect;
    return {inner.Min.x, inner.Max.x};
}

}  // namespace

bool enabled() { return state() != nullptr; }

void add_test_table() {
    if (!enabled()) return;
    auto file = platform::environment_variable("PALMSHORE_LAUNCHER_TEXT_TABLE");
    if (!file || file->empty()) return;
    // The table file is read with a cap of 1u << 20 bytes (1 MiB); a file that cannot be read or
    // parsed adds no table.
    auto json = platform::read_whole_file(std::filesystem::path(*file), 1u << 20);
    if (!json) return;
    if (auto table = parse_text_table(*json)) add_text_table(std::move(*table));
}

void push_card(float left, float right) {
    if (State* s = state()) s->cards.emplace_back(left, right);
}

void pop_card() {
    if (State* s = state(); s != nullptr && !s->cards.empty()) s->cards.pop_back();
}

void text(const char* text, ImVec2 min, ImVec2 max) {
    if (!enabled()) return;
    const auto [left, right] = column();
    add("text", text, min, max, ImVec2(left, -far), ImVec2(right, far));
}

void button(const char* label, ImVec2 min, ImVec2 max, ImVec2 label_min, ImVec2 label_max) {
    if (!enabled()) return;
    const auto [left, right] = column();
    add("button", label, min, max, ImVec2(left, -far), ImVec2(right, far));
    // Two records: the button within its column, and its label within the button.
    add("label", label, label_min, label_max, min, max);
}

void hover(const char* text, ImVec2 min, ImVec2 max, ImVec2 box_min, ImVec2 box_max) {
    if (!enabled()) return;
    add("hover", text, min, max, box_min, box_max);
}

void end_frame(std::string_view screen) {
    State* s = state();
    if (s == nullptr) return;
    std::string content = fmt::format("screen {}\n", screen) + s->lines;
    s->lines.clear();
    s->cards.clear();
    // A frame identical to the last one written skips the write; a failed write leaves written
    // unchanged, so the next frame tries again.
    if (content == s->written) return;
    if (write_file_atomic(s->file, content)) s->written = std::move(content);
}

}  // namespace palmshore::text_boxes
