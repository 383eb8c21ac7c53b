// The window's cost on a machine without a graphics card: Mesa's llvmpipe under an Xvfb of the
// benchmark's own.
//   window_bench [idle seconds, default 60]
// Prints the beach shader's frame time at 980 x 640 (median and 95th percentile), the frames the
// window draws while idle and unfocused and while focused, the time from start to the first
// frame (in this process, and for the launcher program until its window shows on the screen), and
// the launcher program's memory after the idle time.
#include <SDL.h>
#include <fmt/format.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gui/beach_background.h"
#include "gui/gl_functions.h"
#include "gui/window.h"
#include "gui/window_process.h"
#include "gui/x11_session.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "util/path_text.h"

namespace {

using namespace palmshore;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// The processor time of this process, llvmpipe's drawing threads included: what the frames cost
// whatever else the machine is doing at the time.
double cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5))];
}

// Set by any measurement that could not be made (no OpenGL, no window, no frame): the run then
// says which and ends with status 1 instead of printing a figure of nothing.
std::atomic<bool> failed{false};

void fail(const std::string& what) {
    fmt::print(stderr, "window_bench: {}\n", what);
    failed = true;
}

void shader_frame_time(const std::string& display) {
    setenv("DISPLAY", display.c_str(), 1);
    SDL_Init(SDL_INIT_VIDEO);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 980, 640, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    gl::Functions functions{};
    if (context == nullptr || gl::load(functions)) {
        fail(fmt::format("shader: no OpenGL context ({})", SDL_GetError()));
        return;
    }
    gl::set_functions(functions);
    SDL_GL_SetSwapInterval(0);
    const auto* version = reinterpret_cast<const char*>(functions.GetString(gl::shading_language_version));
    const auto* renderer = reinterpret_cast<const char*>(functions.GetString(0x1F01));
    auto header = BeachBackground::shader_header(version);
    auto painter = BeachBackground::build(header.value_or(""), beach_vertex_source(), beach_fragment_source());
    if (!header || !painter) {
        fail(fmt::format("shader: cannot build ({})", painter ? "no GLSL 1.40" : painter.error()));
        return;
    }
    // The whole window, and the window as it paints itself: without the main card's middle, which
    // the card covers (the same hole as the window's frame leaves out).
    const BeachBackground::Area whole{0, 0, 980, 640};
    const BeachBackground::Area card_middle{256, 640 - 602, 950 - 256, 602 - 56};
    for (auto [name, hole] : {std::pair{"whole window", std::optional<BeachBackground::Area>()},
                              std::pair{"around the main card", std::optional(card_middle)}}) {
        std::vector<double> frames, processor;
        for (int i = 0; i < 200; ++i) {
            auto start = Clock::now();
            const double cpu_start = cpu_ms();
            (*painter)->paint(whole, static_cast<float>(i) / 30.0f, hole);
            functions.Finish();
            if (i >= 10) {  // the first frames compile and warm up
                frames.push_back(ms_since(start));
                processor.push_back(cpu_ms() - cpu_start);
            }
            SDL_GL_SwapWindow(window);
        }
        fmt::print("beach shader at 980 x 640 ({}) on {}: median {:.1f} ms, 95th percentile {:.1f} ms over {} frames; "
                   "processor time per frame, all threads: median {:.1f} ms, 95th percentile {:.1f} ms\n",
                   name, renderer != nullptr ? renderer : "?", percentile(frames, 0.5), percentile(frames, 0.95),
                   frames.size(), percentile(processor, 0.5), percentile(processor, 0.95));
    }
    painter->reset();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
}

// The window of this process, watched frame by frame: idle and unfocused, then focused. With the
// desktop's animations off (GNOME's setting, in a keyfile of the benchmark's own) the focused
// window should draw nothing by itself.
void window_frames(const std::string& display, int idle_seconds, bool animations) {
    testing::TempDir home;
    setenv("DISPLAY", display.c_str(), 1);
    if (!animations) {
        testing::write_text(home / "config/glib-2.0/settings/keyfile",
                            "[org/gnome/desktop/interface]\nenable-animations=false\n");
        setenv("GSETTINGS_BACKEND", "keyfile", 1);
        setenv("XDG_CONFIG_HOME", path_text(home / "config").c_str(), 1);
    }
    const char* label = animations ? "" : "animations off, ";
    setenv("LOCALAPPDATA", path_text(home / "appdata").c_str(), 1);
    setenv("PALMSHORE_RELEASES_API", "http://127.0.0.1:9/releases/latest", 1);

    std::atomic<int> frames{0};
    std::atomic<bool> stop{false};
    std::atomic<double> first_frame_ms{-1};
    const auto start = Clock::now();
    WindowObserver observer;
    observer.frame_drawn = [&] {
        if (frames.fetch_add(1) == 0) first_frame_ms = ms_since(start);
    };
    observer.stop = [&] { return stop.load(); };

    std::thread controller([&] {
        testing::X11Client x(display);
        if (!testing::eventually([&] { return first_frame_ms >= 0; }, 60s)) {
            fail(fmt::format("{}the window drew no frame in a minute", label));
            stop = true;
            return;
        }
        std::this_thread::sleep_for(2s);  // the start's own frames settle
        x.focus_nothing();
        std::this_thread::sleep_for(500ms);
        int before = frames;
        std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
        const int idle = frames - before;
        fmt::print("{}idle and unfocused: {} frames in {} s ({:.1f} per minute)\n", label, idle, idle_seconds,
                   idle * 60.0 / idle_seconds);
        unsigned long window = x.find_window("Palmshore Native");
        x.focus(window);
        std::this_thread::sleep_for(500ms);
        before = frames;
        std::this_thread::sleep_for(10s);
        if (animations) fmt::print("focused (the beach moves): {:.1f} frames per second\n", (frames - before) / 10.0);
        else fmt::print("animations off, focused (the beach stands still): {} frames in 10 s\n", frames - before);
        stop = true;
    });
    WindowStart launch;
    launch.home = Home{home / "home", false};
    auto ran = run_window(std::move(launch), &observer);
    controller.join();
    if (!ran) return fail(fmt::format("{}window: {}", label, ran.error()));
    if (first_frame_ms < 0) return;
    fmt::print("{}start to first frame, in this process: {:.0f} ms\n", label, first_frame_ms.load());
    unsetenv("GSETTINGS_BACKEND");
    unsetenv("XDG_CONFIG_HOME");
}

long status_kib(int pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
    return -1;
}

// The launcher program itself: until its window is on the screen, and its memory after a while.
void launcher_program(const std::string& display, int idle_seconds) {
    testing::TempDir home;
    testing::X11Client x(display);
    const auto start = Clock::now();
    testing::WindowProcess launcher(testing::launcher_path(), {},
                                    {{"DISPLAY", display},
                                     {"LOCALAPPDATA", path_text(home / "appdata")},
                                     {"PALMSHORE_RELEASES_API", "http://127.0.0.1:9/releases/latest"}});
    unsigned long window = 0;
    bool drawn = false;
    while (!drawn && ms_since(start) < 30'000) {
        window = x.find_window("Palmshore Native");
        if (window != 0 && x.geometry(window).mapped) {
            testing::Image image = x.capture(window);
            drawn = image.width > 0 && image.at(1, 1) == testing::Pixel{150, 112, 44};
        }
        if (!drawn) std::this_thread::sleep_for(2ms);
    }
    if (!drawn) return fail("launcher program: its window was not on the screen after 30 s\n" + launcher.error_output());
    fmt::print("start to first frame on the screen, launcher program: {:.0f} ms\n", ms_since(start));
    std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
    const int pid = launcher.pid();
    if (status_kib(pid, "VmRSS:") < 0) return fail("launcher program: it was gone after its idle time\n" + launcher.error_output());
    fmt::print("launcher program after {} s idle: resident {:.1f} MiB (peak {:.1f} MiB; its own memory {:.1f} MiB, "
               "mapped files such as the OpenGL driver {:.1f} MiB)\n",
               idle_seconds, status_kib(pid, "VmRSS:") / 1024.0, status_kib(pid, "VmHWM:") / 1024.0,
               status_kib(pid, "RssAnon:") / 1024.0, status_kib(pid, "RssFile:") / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    const int idle_seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    testing::XvfbServer shader_display;
    shader_frame_time(shader_display.display());
    // The two idle runs share the minute; each has a display of its own.
    testing::XvfbServer window_display, program_display;
    std::thread program([&] { launcher_program(program_display.display(), idle_seconds); });
    window_frames(window_display.display(), idle_seconds, true);
    program.join();
    testing::XvfbServer still_display;
    window_frames(still_display.display(), 5, false);
    return failed ? 1 : 0;
}
