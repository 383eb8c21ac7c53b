#include "gui/window.h"

#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <SDL.h>

#include "gui/beach_background.h"
#include "gui/fonts.h"
#include "gui/frame.h"
#include "gui/tab_order.h"
#include "gui/widgets.h"
#include "gui/window_shell.h"
#include "platform/user_interface.h"
#include "util/path_text.h"

namespace palmshore {
namespace {

using Clock = std::chrono::steady_clock;

// What the events between two frames amount to.
struct Events {
    bool quit = false;
    bool draw = false;
    // A key or button went down or up: the frame is drawn before the next event is looked at,
    // because the toolkit sees only the state at each frame and a press and release within one
    // frame would be lost.
    bool transition = false;
};

class EventReader {
public:
    EventReader(WindowShell& shell, WindowFrame& frame) : shell_(shell), frame_(frame) {}

    bool focused = false;
    bool visible = true;

    void take(const SDL_Event& event, Events& events) {
        ImGui_ImplSDL2_ProcessEvent(&event);
        events.draw = true;
        switch (event.type) {
            case SDL_QUIT: events.quit = true; break;
            case SDL_WINDOWEVENT: window_event(event.window, events); break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                // The modifiers as they were with this key, not as they are once every queued
                // event has been read: Shift+Tab typed quickly must still go backwards.
                ImGuiIO& io = ImGui::GetIO();
                const Uint16 mod = event.key.keysym.mod;
                io.KeyShift = (mod & KMOD_SHIFT) != 0;
                io.KeyCtrl = (mod & KMOD_CTRL) != 0;
                io.KeyAlt = (mod & KMOD_ALT) != 0;
                io.KeySuper = (mod & KMOD_GUI) != 0;
                events.transition = true;
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: events.transition = true; break;
            case SDL_DROPBEGIN: pending_drop_.clear(); break;
            case SDL_DROPFILE:
                if (event.drop.file != nullptr) pending_drop_.push_back(text_path(event.drop.file));
                SDL_free(event.drop.file);
                break;
            case SDL_DROPTEXT: SDL_free(event.drop.file); break;
            case SDL_DROPCOMPLETE:
                // One drop is handed over whole, so that of several files only the first is read.
                frame_.dropped.insert(frame_.dropped.end(), pending_drop_.begin(), pending_drop_.end());
                pending_drop_.clear();
                events.transition = true;
                break;
            default:
                if (event.type == shell_.wake_event()) shell_.wake_signal()->taken();
                break;
        }
    }

    // A drop whose end never came (a system that does not send one) is handed over at the frame.
    void flush_drop() {
        frame_.dropped.insert(frame_.dropped.end(), pending_drop_.begin(), pending_drop_.end());
        pending_drop_.clear();
    }

private:
    void window_event(const SDL_WindowEvent& window, Events& events) {
        switch (window.event) {
            case SDL_WINDOWEVENT_CLOSE: events.quit = true; break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: focused = true; break;
            case SDL_WINDOWEVENT_FOCUS_LOST: focused = false; break;
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_HIDDEN: visible = false; break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SHOWN: visible = true; break;
            default: break;
        }
    }

    WindowShell& shell_;
    WindowFrame& frame_;
    std::vector<std::filesystem::path> pending_drop_;
};

}  // namespace

bool show_error_box(const std::string& text) {
    // Without a display SDL would hand the box to zenity, which fails with warnings of its own and
    // is still reported as shown; a box needs the same display the window would have had.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    const bool shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Palmshore Native", text.c_str(), nullptr) == 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return shown;
}

Status run_window(WindowStart start, const WindowObserver* observer) {
    auto opened = WindowShell::open();
    if (!opened) return fail(opened.error());
    WindowShell& shell = **opened;

    const FontSet fonts = load_fonts(*ImGui::GetIO().Fonts, platform::system_fonts_folder());
    ui::use_fonts(&fonts);
    ui::apply_look(ImGui::GetStyle());
    const std::shared_ptr<BeachBackground> background = BeachBackground::create();

    std::shared_ptr<WakeSignal> wake = shell.wake_signal();
    LauncherApp app(std::move(start), [wake] { wake->wake(); });
    WindowFrame frame{app, background, shell.logo(), {}, false, false, {}, {}};
    EventReader reader(shell, frame);

    bool shown = false;
    bool settle = false;  // one more frame after input, for what the toolkit updates a frame late
    std::optional<Clock::time_point> deadline;
    for (;;) {
        Events events;
        events.draw = !shown || settle;
        settle = false;
        SDL_Event event;
        if (!events.draw) {
            int wait = -1;
            if (deadline)
                wait = static_cast<int>(std::max<std::int64_t>(
                    0, std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count()));
            if (observer != nullptr) {
                const int longest = static_cast<int>(observer->longest_sleep.count());
                wait = wait < 0 ? longest : std::min(wait, longest);
            }
            const bool got = wait < 0 ? SDL_WaitEvent(&event) != 0 : SDL_WaitEventTimeout(&event, wait) != 0;
            if (got) reader.take(event, events);
            if (deadline && Clock::now() >= *deadline) events.draw = true;
        }
        while (!events.quit && !events.transition && SDL_PollEvent(&event)) reader.take(event, events);
        if (events.quit) break;
        if (observer != nullptr && observer->stop && observer->stop()) break;
        if (!events.draw) continue;
        if (events.transition) settle = true;

        reader.flush_drop();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ui::map_enter_to_activate();
        ImGui::NewFrame();
        draw_frame(frame);
        shell.drag_area() = DragArea{frame.strip, frame.strip_controls};
        shell.present();
        if (observer != nullptr && observer->frame_drawn) observer->frame_drawn();
        if (!shown) {
            // The font texture is on the GL side now; the atlas's own copies of its pixels are not
            // needed again.
            ImGui::GetIO().Fonts->ClearTexData();
            SDL_ShowWindow(shell.window());
            SDL_RaiseWindow(shell.window());
            shown = true;
        }
        if (frame.close || app.quit_requested) break;
        if (frame.minimise) {
            frame.minimise = false;
            SDL_MinimizeWindow(shell.window());
        }
        // The beach moves only while someone can see it and the window has the focus.
        const bool animating = background != nullptr && reader.focused && reader.visible;
        auto after = app.repaint_after(animating);
        deadline.reset();
        if (after) deadline = Clock::now() + *after;
    }
    ui::use_fonts(nullptr);
    return {};
}

}  // namespace palmshore
