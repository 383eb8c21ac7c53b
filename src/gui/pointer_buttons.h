// The mouse buttons as the toolkit sees them: one press or release a frame, each at the place
// where it happened.
//
// The toolkit takes the pointer's place once a frame, when the frame begins. A frame that comes
// late (a busy processor, a software renderer, a font atlas built again) would put a click where
// the pointer has gone since, and a press and a release read by the same frame would be one
// frame of "held" with no release over the button. So each press and release waits for a frame
// of its own and brings its own place.
#pragma once

#include <deque>

#include <SDL.h>
#include <imgui.h>

namespace palmshore {

class PointerButtons {
public:
    // Keeps a press or release of the left, right or middle button for its frame.
    void take(const SDL_MouseButtonEvent& event);
    // Presses and releases not handed over yet; each needs a frame.
    bool waiting() const { return !waiting_.empty(); }
    // Right after the back end's new frame, while the toolkit's pointer is still in the window's
    // pixels: the next press or release with the place it happened at, or with none waiting, the
    // buttons left as they are.
    void hand_over(ImGuiIO& io);

private:
    struct Change {
        int button = 0;  // the toolkit's numbering: left, right, middle
        bool down = false;
        ImVec2 at;
    };
    std::deque<Change> waiting_;
    bool down_[3] = {};
};

}  // namespace palmshore
