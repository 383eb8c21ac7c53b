// The native side of the window: SDL's borderless window with its OpenGL context and the GUI
// toolkit set up on it, and everything torn down again in the right order.
//
// Errors from open(): why there is no window, with what the user can do about it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "gui/launcher_app.h"
#include "util/result.h"

namespace palmshore {

// Lets worker threads wake the UI thread, and stops them from touching SDL once it is gone.
class WakeSignal {
public:
    explicit WakeSignal(Uint32 event_type) : event_type_(event_type) {}
    void wake();
    // The loop took the wake event: the next wake pushes another.
    void taken() { pending_.store(false); }
    void shut_down();

private:
    std::mutex mutex_;
    bool alive_ = true;
    std::atomic<bool> pending_{false};
    Uint32 event_type_;
};

// The title strip as last drawn, for SDL's hit test: a press in the strip but outside its
// controls starts moving the window.
struct DragArea {
    ImRect strip;
    std::vector<ImRect> controls;

    bool drags(ImVec2 point) const;
};

class WindowShell {
public:
    [[nodiscard]] static Result<std::unique_ptr<WindowShell>> open();
    ~WindowShell();
    WindowShell(const WindowShell&) = delete;
    WindowShell& operator=(const WindowShell&) = delete;

    SDL_Window* window() const { return window_; }
    Uint32 wake_event() const { return wake_event_; }
    const std::shared_ptr<WakeSignal>& wake_signal() const { return wake_; }
    ImTextureID logo() const { return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(logo_texture_)); }
    DragArea& drag_area() { return drag_area_; }

    // Draws the frame that the toolkit has just finished and shows it.
    void present();

private:
    WindowShell() = default;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool sdl_started_ = false;
    bool imgui_started_ = false, sdl_backend_started_ = false, gl_backend_started_ = false;
    unsigned int logo_texture_ = 0;
    Uint32 wake_event_ = 0;
    std::shared_ptr<WakeSignal> wake_;
    DragArea drag_area_;
};

}  // namespace palmshore
