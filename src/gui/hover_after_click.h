// When hover texts show after a click. A click hides them all: the text of the control that was
// clicked would otherwise cover what the click changed (a flag's text over the window's buttons
// once the language changed). They show again once the pointer is on a control other than the
// clicked one, or on the clicked one after it left it.
#pragma once

#include <cstdint>

namespace palmshore {

class HoverAfterClick {
public:
    // At the start of each frame, before any control asks; `clicked`: a button went down in it.
    void begin_frame(bool clicked);
    // A control with a hover text is under the pointer (`control` is its nonzero id): whether its
    // text may show in this frame.
    bool may_show(std::uint32_t control);

private:
    bool hidden_ = false;
    bool owner_known_ = false;     // `clicked_on_` is the control that was under the pointer at the click
    std::uint32_t clicked_on_ = 0; // 0: the click was on no such control, or the pointer has left it
    bool seen_this_frame_ = false;
};

}  // namespace palmshore
