#include "gui/window.h"

#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <SDL.h>

#include <future>

#include "gui/beach_background.h"
#include "gui/fonts.h"
#include "gui/frame.h"
#include "gui/pointer_buttons.h"
#include "gui/tab_order.h"
#include "gui/widgets.h"
#include "gui/window_shell.h"
#include "platform/desktop.h"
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
    // A worker asked for a repaint (a build's record changed, a read finished).
    bool woken = false;
};

// Workers' repaints come at most this often: a build that logs a hundred lines a second changes
// its record many times between two frames, and on a PC without a graphics card every frame
// costs processor time the build could use. Input is drawn at once all the same.
constexpr std::chrono::milliseconds worker_frame_gap{100};

class EventReader {
public:
    EventReader(WindowShell& shell, WindowFrame& frame) : shell_(shell), frame_(frame) {}

    bool focused = false;
    bool visible = true;
    PointerButtons buttons;

    void take(const SDL_Event& event, Events& events) {
        if (event.type == shell_.wake_event()) {
            shell_.wake_signal()->taken();
            events.woken = true;
            return;
        }
        events.draw = true;
        if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
            // Not through the back end, which would put the press where the pointer is when the
            // frame begins.
            buttons.take(event.button);
            events.transition = true;
            return;
        }
        ImGui_ImplSDL2_ProcessEvent(&event);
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
            default: break;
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

// The fonts at the window's scale, with the other scripts' glyphs found so far. After the first
// frame the back end holds the atlas's texture, which is made again here; the atlas's own copy of
// the pixels is dropped once the texture has them.
void build_fonts(FontSet& fonts, const SystemGlyphs& glyphs, float scale, bool replace_texture) {
    ImGuiIO& io = ImGui::GetIO();
    fonts = load_fonts(*io.Fonts, platform::system_fonts_folder(), scale, &glyphs);
    if (!replace_texture) return;
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    io.Fonts->ClearTexData();
}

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
    // Asking the desktop takes a child program (tens of milliseconds, up to its limit when the
    // session bus is slow): it runs while the window and its fonts are made.
    std::future<bool> animations_setting = std::async(std::launch::async, platform::desktop_animations_enabled);
    auto opened = WindowShell::open();
    if (!opened) return fail(opened.error());
    WindowShell& shell = **opened;

    FontSet fonts;
    SystemGlyphs glyphs;
    build_fonts(fonts, glyphs, shell.scale(), false);
    ui::use_fonts(&fonts, &glyphs);
    ui::apply_look(ImGui::GetStyle());
    const std::shared_ptr<BeachBackground> background = BeachBackground::create();
    // With the system's animations off the beach is one still picture, drawn only when the window
    // is drawn anyway.
    const bool animations = animations_setting.get();

    std::shared_ptr<WakeSignal> wake = shell.wake_signal();
    LauncherApp app(std::move(start), [wake] { wake->wake(); });
    if (observer != nullptr && observer->app_created) observer->app_created(app);
    WindowFrame frame{app, background, shell.logo(), {}, false, false, {}, {}, {}, !animations};
    EventReader reader(shell, frame);

    bool shown = false;
    bool settle = false;  // one more frame after input, for what the toolkit updates a frame late
    int layout_frames = 0;  // frames drawn in a row because the main card's layout moved
    std::optional<Clock::time_point> deadline;
    std::optional<Clock::time_point> woken_due;  // when a worker's waiting repaint is drawn
    Clock::time_point last_frame{};
    for (;;) {
        Events events;
        // A press and a release read together: the release has a frame of its own.
        events.draw = !shown || settle || reader.buttons.waiting();
        settle = false;
        SDL_Event event;
        if (!events.draw) {
            int wait = -1;
            std::optional<Clock::time_point> next = deadline;
            if (woken_due && (!next || *woken_due < *next)) next = woken_due;
            if (next)
                wait = static_cast<int>(std::max<std::int64_t>(
                    0, std::chrono::duration_cast<std::chrono::milliseconds>(*next - Clock::now()).count()));
            if (observer != nullptr) {
                const int longest = static_cast<int>(observer->longest_sleep.count());
                wait = wait < 0 ? longest : std::min(wait, longest);
            }
            const bool got = wait < 0 ? SDL_WaitEvent(&event) != 0 : SDL_WaitEventTimeout(&event, wait) != 0;
            if (got) reader.take(event, events);
            if (deadline && Clock::now() >= *deadline) events.draw = true;
        }
        while (!events.quit && !events.transition && SDL_PollEvent(&event)) reader.take(event, events);
        if (events.woken && !woken_due) woken_due = last_frame + worker_frame_gap;
        if (woken_due && Clock::now() >= *woken_due) events.draw = true;
        if (events.quit) break;
        if (observer != nullptr && observer->stop && observer->stop()) break;
        if (!events.draw) continue;
        if (events.transition) settle = true;

        reader.flush_drop();
        if (shown && shell.follow_display()) build_fonts(fonts, glyphs, shell.scale(), true);
        const ImVec4 layout_before = frame.card_layout;
        // Timed repaints count from the start of this frame, so that the beach's 33 ms are its
        // period and not a pause after each drawing.
        const Clock::time_point frame_began = Clock::now();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        reader.buttons.hand_over(ImGui::GetIO());
        shell.frame_in_points();
        ui::map_enter_to_activate();
        ImGui::NewFrame();
        draw_frame(frame);
        last_frame = Clock::now();
        woken_due.reset();
        shell.drag_area() = DragArea{frame.strip, frame.strip_controls, shell.scale()};
        shell.present();
        if (observer != nullptr && observer->frame_drawn) observer->frame_drawn();
        // A new screen, a report that arrived or a wrap that moved shows its scroll bar one frame
        // late; a few frames in a row at most, should the bar's width and the wrapping disagree.
        const bool layout_moved = frame.card_layout.x != layout_before.x || frame.card_layout.y != layout_before.y ||
                                  frame.card_layout.z != layout_before.z;
        layout_frames = layout_moved ? layout_frames + 1 : 0;
        if (layout_moved && layout_frames <= 3) settle = true;
        if (!shown) {
            // The font texture is on the GL side now; the atlas's own copies of its pixels are not
            // needed again.
            ImGui::GetIO().Fonts->ClearTexData();
            SDL_ShowWindow(shell.window());
            SDL_RaiseWindow(shell.window());
            shown = true;
        }
        // A shown text needs characters of another script: the atlas takes them from the system's
        // fonts, and the frame is drawn again with them.
        if (glyphs.look_up()) {
            build_fonts(fonts, glyphs, shell.scale(), true);
            settle = true;
        }
        if (frame.close || app.quit_requested) break;
        if (frame.minimise) {
            frame.minimise = false;
            SDL_MinimizeWindow(shell.window());
        }
        // The beach moves only while someone can see it and the window has the focus.
        const bool animating = background != nullptr && animations && reader.focused && reader.visible;
        auto after = app.repaint_after(animating);
        deadline.reset();
        if (after) deadline = frame_began + *after;
    }
    // A build still running is stopped when the app model goes, at the end of this function, and
    // its tools end before the launcher does; the window goes away first so that the wait for
    // them is not spent looking at a frozen window.
    SDL_HideWindow(shell.window());
    ui::use_fonts(nullptr);
    return {};
}

}  // namespace palmshore
