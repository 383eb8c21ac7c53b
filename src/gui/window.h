// The launcher window: opened by the start sequence when no console command is given.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "gui/launcher_app.h"
#include "util/result.h"

namespace palmshore {

// For programs that measure the window: told of every frame drawn, and asked after each whether
// to close. `longest_sleep` wakes the loop at least that often so that `stop` is asked.
struct WindowObserver {
    std::function<void()> frame_drawn;
    std::function<bool()> stop;
    std::chrono::milliseconds longest_sleep{100};
};

// Runs the window until the user closes it. The error is the reason why it could not open.
[[nodiscard]] Status run_window(WindowStart start, const WindowObserver* observer = nullptr);

// The system's own message box titled "Palmshore Native"; false when none could be shown (no
// display at all).
bool show_error_box(const std::string& text);

}  // namespace palmshore
