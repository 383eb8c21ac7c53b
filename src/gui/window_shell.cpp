#include "gui/window_shell.h"

#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "gui/artwork.h"
#include "gui/gl_functions.h"
#include "gui/look.h"
#include "platform/desktop.h"

namespace palmshore {
namespace {

std::string sdl_error() {
    const char* text = SDL_GetError();
    return text != nullptr && *text != '\0' ? text : "no reason given";
}

// SDL tries every video driver it was built with, and where there is no desktop it ends up on
// one that draws nowhere (offscreen, dummy) or takes over the console (KMSDRM): the window would
// run unseen instead of saying that it cannot open. Only desktop drivers are offered, and Wayland
// only in a Wayland session, since its probe otherwise prints an error of its own. A driver named
// in SDL_VIDEODRIVER is taken as it is.
void offer_desktop_drivers() {
    if (const char* asked = std::getenv("SDL_VIDEODRIVER"); asked != nullptr && *asked != '\0') return;
    const char* wayland_session = std::getenv("WAYLAND_DISPLAY");
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string_view name = SDL_GetVideoDriver(i);
        const bool desktop = name == "windows" || name == "x11" || name == "cocoa" ||
                             (name == "wayland" && wayland_session != nullptr && *wayland_session != '\0');
        if (!desktop) continue;
        if (!drivers.empty()) drivers += ',';
        drivers += name;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}

SDL_HitTestResult hit_test(SDL_Window*, const SDL_Point* point, void* data) {
    const auto* area = static_cast<const DragArea*>(data);
    const ImVec2 p(static_cast<float>(point->x) / area->scale, static_cast<float>(point->y) / area->scale);
    return area->drags(p) ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
}

void set_icon(SDL_Window* window) {
    auto pixels = artwork::icon_pixels();
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(pixels.data()),
                                                           artwork::icon_size, artwork::icon_size, 32,
                                                           artwork::icon_size * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon == nullptr) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

unsigned int upload_logo() {
    const gl::Functions& gl = gl::functions();
    gl::Uint texture = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(gl::texture_2d, texture);
    gl.TexParameteri(gl::texture_2d, gl::texture_min_filter, gl::linear);
    gl.TexParameteri(gl::texture_2d, gl::texture_mag_filter, gl::linear);
    gl.TexParameteri(gl::texture_2d, gl::texture_wrap_s, gl::clamp_to_edge);
    gl.TexParameteri(gl::texture_2d, gl::texture_wrap_t, gl::clamp_to_edge);
    gl.PixelStorei(gl::unpack_alignment, 1);
    gl.TexImage2D(gl::texture_2d, 0, gl::rgba8, artwork::logo_width, artwork::logo_height, 0, gl::rgba,
                  gl::unsigned_byte, artwork::logo_pixels().data());
    return texture;
}

// The scale for a window centred at (x, y) on `display`: the desktop's, but never so large that the
// window leaves the display's work area (a 200 % setting on a 1366 x 768 laptop). A desktop below
// 1 is taken as it is; the fit never shrinks the window below its size in pixels, which is how it
// was always drawn on small screens.
float fitting_scale(int display, int x, int y) {
    double scale = platform::desktop_scale(x, y);
    SDL_Rect usable{};
    if (scale > 1.0 && SDL_GetDisplayUsableBounds(display, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        const double fit = std::min(usable.w / look::window_width, usable.h / look::window_height);
        scale = std::max(1.0, std::min(scale, fit));
    }
    return static_cast<float>(scale);
}

int pixels(float points, float scale) { return static_cast<int>(std::lround(points * scale)); }

}  // namespace

bool DragArea::drags(ImVec2 point) const {
    if (!strip.Contains(point)) return false;
    for (const ImRect& control : controls)
        if (control.Contains(point)) return false;
    return true;
}

void WakeSignal::wake() {
    std::lock_guard lock(mutex_);
    if (!alive_ || pending_.exchange(true)) return;
    SDL_Event event{};
    event.type = event_type_;
    SDL_PushEvent(&event);
}

void WakeSignal::shut_down() {
    std::lock_guard lock(mutex_);
    alive_ = false;
}

Result<std::unique_ptr<WindowShell>> WindowShell::open() {
    std::unique_ptr<WindowShell> shell(new WindowShell());
    offer_desktop_drivers();
    // Windows gives a per-monitor aware window each monitor's own pixels, and the window scales
    // itself (the manifest says so too; this covers a start without it).
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return fail(fmt::format("no display was found ({}); start it from a desktop session, or use its console "
                                "commands (PalmshoreLauncher help)",
                                sdl_error()));
    shell->sdl_started_ = true;

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    // The window opens centred on the first display, so its scale is that display's.
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(0, &bounds) == 0)
        shell->scale_ = fitting_scale(0, bounds.x + bounds.w / 2, bounds.y + bounds.h / 2);
    // Shown once the first frame is drawn, so that it never appears empty.
    shell->window_ = SDL_CreateWindow("Palmshore Native", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      pixels(look::window_width, shell->scale_), pixels(look::window_height, shell->scale_),
                                      SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
    if (shell->window_ == nullptr) return fail(fmt::format("the system refused to create it ({})", sdl_error()));
    shell->context_ = SDL_GL_CreateContext(shell->window_);
    if (shell->context_ == nullptr)
        return fail(fmt::format("OpenGL 3.0 is not available ({}); updating the graphics driver may help", sdl_error()));
    SDL_GL_MakeCurrent(shell->window_, shell->context_);
    SDL_GL_SetSwapInterval(1);
    gl::Functions functions{};
    if (auto missing = gl::load(functions))
        return fail(fmt::format("{}; updating the graphics driver may help", *missing));
    gl::set_functions(functions);

    set_icon(shell->window_);
    SDL_SetWindowHitTest(shell->window_, hit_test, &shell->drag_area_);
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    shell->wake_event_ = SDL_RegisterEvents(1);
    shell->wake_ = std::make_shared<WakeSignal>(shell->wake_event_);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    shell->imgui_started_ = true;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the window keeps nothing of its own between runs
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    shell->sdl_backend_started_ = ImGui_ImplSDL2_InitForOpenGL(shell->window_, shell->context_);
    shell->gl_backend_started_ = ImGui_ImplOpenGL3_Init("#version 130");
    if (!shell->sdl_backend_started_ || !shell->gl_backend_started_)
        return fail("the GUI toolkit could not start on this OpenGL context; updating the graphics driver may help");
    shell->logo_texture_ = upload_logo();
    return shell;
}

bool WindowShell::follow_display() {
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0) return false;
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &width, &height);
    const float scale = fitting_scale(display, x + width / 2, y + height / 2);
    if (std::fabs(scale - scale_) < 0.01f) return false;
    // Grown or shrunk about its centre, so that it stays on the monitor it was moved to.
    const int new_width = pixels(look::window_width, scale), new_height = pixels(look::window_height, scale);
    SDL_SetWindowSize(window_, new_width, new_height);
    SDL_SetWindowPosition(window_, x + (width - new_width) / 2, y + (height - new_height) / 2);
    scale_ = scale;
    return true;
}

void WindowShell::frame_in_points() const {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(io.DisplaySize.x / scale_, io.DisplaySize.y / scale_);
    io.DisplayFramebufferScale = ImVec2(io.DisplayFramebufferScale.x * scale_, io.DisplayFramebufferScale.y * scale_);
    if (io.MousePos.x != -FLT_MAX && io.MousePos.y != -FLT_MAX)
        io.MousePos = ImVec2(io.MousePos.x / scale_, io.MousePos.y / scale_);
}

void WindowShell::present() {
    ImGui::Render();
    const ImDrawData* data = ImGui::GetDrawData();
    const gl::Functions& gl = gl::functions();
    const int width = static_cast<int>(data->DisplaySize.x * data->FramebufferScale.x);
    const int height = static_cast<int>(data->DisplaySize.y * data->FramebufferScale.y);
    gl.Viewport(0, 0, width, height);
    const look::Colour clear = look::plain_background;
    gl.ClearColor(clear.r / 255.0f, clear.g / 255.0f, clear.b / 255.0f, 1.0f);
    gl.Clear(gl::color_buffer_bit);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(window_);
}

WindowShell::~WindowShell() {
    if (wake_) wake_->shut_down();
    if (logo_texture_ != 0) gl::functions().DeleteTextures(1, &logo_texture_);
    if (gl_backend_started_) ImGui_ImplOpenGL3_Shutdown();
    if (sdl_backend_started_) ImGui_ImplSDL2_Shutdown();
    if (imgui_started_) ImGui::DestroyContext();
    if (context_ != nullptr) SDL_GL_DeleteContext(context_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (sdl_started_) SDL_Quit();
}

}  // namespace palmshore
