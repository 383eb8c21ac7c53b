#include "gui/hover_after_click.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace palmshore {
namespace {

// One frame: whether it had a click, and the control with a hover text under the pointer (0: none).
struct Frame {
    bool click;
    std::uint32_t under;
};

TEST(HoverAfterClick, AClickHidesTextsUntilThePointerIsOnAnotherControlOrComesBack) {
    constexpr std::uint32_t flag = 7, minimise = 9;
    struct Row {
        const char* name;
        std::vector<Frame> frames;
        std::vector<bool> shown;  // for each frame with a control under the pointer
    };
    const Row rows[] = {
        {"no click", {{false, flag}, {false, flag}}, {true, true}},
        {"clicked and resting on it", {{false, flag}, {true, flag}, {false, flag}, {false, flag}}, {true, false, false, false}},
        {"onto another control", {{true, flag}, {false, flag}, {false, minimise}}, {false, false, true}},
        {"off and back onto it", {{true, flag}, {false, 0}, {false, flag}}, {false, true}},
        {"a click on nothing, then onto a control", {{true, 0}, {false, 0}, {false, flag}}, {true}},
        {"a second click hides again", {{true, flag}, {false, minimise}, {true, minimise}, {false, minimise}},
         {false, true, false, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HoverAfterClick hover;
        std::vector<bool> shown;
        for (const Frame& frame : row.frames) {
            hover.begin_frame(frame.click);
            if (frame.under != 0) shown.push_back(hover.may_show(frame.under));
        }
        EXPECT_EQ(shown, row.shown);
    }
}

}  // namespace
}  // namespace palmshore
