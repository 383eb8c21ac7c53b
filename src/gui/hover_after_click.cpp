#include "gui/hover_after_click.h"

namespace palmshore {

void HoverAfterClick::begin_frame(bool clicked) {
    // No control asked in the last frame: the pointer is off the one it clicked, and the next
    // control it comes onto shows its text, the same one too.
    if (hidden_ && !seen_this_frame_) {
        owner_known_ = true;
        clicked_on_ = 0;
    }
    seen_this_frame_ = false;
    if (clicked) {
        *this = HoverAfterClick{};
        hidden_ = true;
    }
}

bool HoverAfterClick::may_show(std::uint32_t control) {
    if (!hidden_) return true;
    seen_this_frame_ = true;
    // The first control asking after the click is the one that was clicked.
    if (!owner_known_) {
        owner_known_ = true;
        clicked_on_ = control;
    }
    if (control == clicked_on_) return false;
    hidden_ = false;
    return true;
}

}  // namespace palmshore
