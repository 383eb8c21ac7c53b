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
    ImRect strip;  // in points, like the controls
    std::vector<ImRect> controls;
    float scale = 1.0f;  // pixels per point: SDL asks in pixels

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

    // Pixels per point: the desktop's scale on the window's monitor, or the largest that lets the
    // window fit the monitor's work area.
    float scale() const { return scale_; }
    // Follows the window to a monitor of another scale (or a changed setting): resizes the window
    // and gives true, after which the fonts must be built again at the new scale.
    bool follow_display();
    // Right after the back end's new frame: the toolkit's display and mouse in points, its
    // framebuffer in pixels, so that everything is laid out in points and drawn at full resolution.
    void frame_in_points() const;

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
    float scale_ = 1.0f;
    std::shared_ptr<WakeSignal> wake_;
    DragArea drag_area_;
};

}  // namespace palmshore
