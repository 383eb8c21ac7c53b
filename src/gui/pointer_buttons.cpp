#include "gui/pointer_buttons.h"

namespace palmshore {

void PointerButtons::take(const SDL_MouseButtonEvent& event) {
    int button = -1;
    switch (event.button) {
        case SDL_BUTTON_LEFT: button = 0; break;
        case SDL_BUTTON_RIGHT: button = 1; break;
        case SDL_BUTTON_MIDDLE: button = 2; break;
        default: return;
    }
    waiting_.push_back({button, event.state == SDL_PRESSED,
                        ImVec2(static_cast<float>(event.x), static_cast<float>(event.y))});
}

void PointerButtons::hand_over(ImGuiIO& io) {
    if (!waiting_.empty()) {
        const Change change = waiting_.front();
        waiting_.pop_front();
        down_[change.button] = change.down;
        io.MousePos = change.at;
    } else if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP) <= 0) {
        // Every press and release that SDL has seen is handed over, so its buttons are the ones
        // the toolkit holds, unless a release never came as an event (the pointer went to a
        // dialog while a button was down): then SDL's word keeps the button from staying held.
        const Uint32 held = SDL_GetMouseState(nullptr, nullptr);
        down_[0] = (held & SDL_BUTTON(SDL_BUTTON_LEFT)) != 0;
        down_[1] = (held & SDL_BUTTON(SDL_BUTTON_RIGHT)) != 0;
        down_[2] = (held & SDL_BUTTON(SDL_BUTTON_MIDDLE)) != 0;
    }
    for (int button = 0; button < 3; ++button) io.MouseDown[button] = down_[button];
}

}  // namespace palmshore
