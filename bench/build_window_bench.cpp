// The window during a build that talks a lot: a build whose translator prints about 100 lines a
// second for a while, run once from the launcher's window (Mesa's llvmpipe under an Xvfb of the
// benchmark's own) and once from the console's install command.
//   build_window_bench [seconds of output, default 120]
// Prints the processor time the launcher used during the build with its window, unfocused so
// that the beach stands still (all of it, and the UI thread alone), and the build's time with and
// without the window. The build's tools stand in for the real ones: a development checkout, a
// test disc the launcher knows, and a dotnet that prints the lines and then fails, ending the
// build in its third stage. A run that cannot measure (the window did not open, a screen did not
// come, the build did not reach its end) says which and exits 1.
#include <fmt/format.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "disc/disc_images.h"
#include "gui/card_pixels.h"
#include "gui/window_process.h"
#include "gui/x11_session.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "util/path_text.h"

namespace {

using namespace palmshore;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// utime + stime of /proc/<pid>/stat or /proc/<pid>/task/<tid>/stat, in seconds.
double cpu_seconds(const std::string& stat_file) {
    std::ifstream file(stat_file);
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    std::string field;
    for (char c : stat.substr(close + 2)) {
        if (c == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    if (fields.size() < 13) return 0;
    return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Setup {
    testing::TempDir dir;
    fs::path checkout = dir / "checkout";
    fs::path done = dir / "translator.done";

    explicit Setup(int seconds) {
        fs::create_directories(checkout / "runtime");
        testing::write_text(checkout / "runtime/CMakeLists.txt", "");
        fs::create_directories(checkout / "translator/src/Translator.Cli");
        fs::create_directories(checkout / "toolchain/llvm-mingw/bin");
        fs::create_directories(checkout / "Dependencies");
        fs::create_directories(checkout / "projects/lagoon");
        fs::copy_file(PALMSHORE_FIXTURE_SOURCE_PACKAGE "/projects/lagoon/manifest.yml",
                      checkout / "projects/lagoon/manifest.yml");
        testing::write_text(dir / "bin/cmake", "#!/bin/sh\nexit 0\n");
        // Ten lines every 100 ms (a little under 100 a second, for the time the loop itself takes).
        std::string print = fmt::format("'{}'", CHILD_FIXTURE);
        for (int i = 0; i < seconds * 10; ++i) print += " lines=10:90 sleep=100";
        testing::write_text(dir / "bin/dotnet", fmt::format("#!/bin/sh\n"
                                                            "if [ \"$1\" = --list-runtimes ]; then\n"
                                                            "  echo 'Microsoft.NETCore.App 8.0.11 [/x]'\n"
                                                            "  exit 0\n"
                                                            "fi\n"
                                                            "{}\n"
                                                            "touch '{}'\n"
                                                            "exit 1\n",
                                                            print, path_text(done)));
        for (const char* tool : {"cmake", "dotnet"}) fs::permissions(dir / "bin" / tool, fs::perms::owner_all);
    }

    std::string path() const { return path_text(dir / "bin") + ":/usr/bin:/bin"; }
    std::vector<std::string> arguments(const fs::path& home) const {
        return {"--home", path_text(home), "--workspace", path_text(checkout), "--dev-toolchain"};
    }
};

// Each step either happens or names what did not, so the benchmark never prints a figure of a
// build that did not run.
using Failure = std::string;

std::optional<Failure> with_window(const Setup& setup, int seconds) {
    testing::XvfbServer xvfb;
    testing::X11Client x{xvfb.display()};
    x.create_atom("_MOTIF_WM_HINTS");
    auto arguments = setup.arguments(setup.dir / "home-window");
    arguments.push_back(path_text(testing::known_wii_iso()));
    testing::WindowProcess launcher(PALMSHORE_KNOWN_DISC_LAUNCHER, arguments,
                                    {{"DISPLAY", xvfb.display()},
                                     {"WAYLAND_DISPLAY", std::nullopt},
                                     {"SDL_VIDEODRIVER", std::nullopt},
                                     {"HOME", path_text(setup.dir / "user")},
                                     {"LOCALAPPDATA", path_text(setup.dir / "appdata")},
                                     {"PATH", setup.path()},
                                     {"PALMSHORE_LAUNCHER_LANG", "en"},
                                     {"PALMSHORE_RELEASES_API", "http://127.0.0.1:9/releases/latest"}});
    unsigned long window = 0;
    if (!testing::eventually([&] { return (window = x.find_window("Palmshore Native")) != 0 && x.geometry(window).mapped; }))
        return "the window did not open\n" + launcher.error_output();
    x.focus(window);
    auto xdotool = [&](const std::vector<std::string>& arguments) {
        testing::ProgramOptions options;
        options.env["DISPLAY"] = xvfb.display();
        return testing::run_program("/usr/bin/xdotool", arguments, options).status == 0;
    };
    const testing::TextFont heading_font{"DejaVuSans-Bold.ttf", 28.0f};
    auto shows = [&](const testing::Image& image, const std::u32string& heading) {
        return std::abs(testing::heading_width(image) - heading_font.ink_width(heading)) <= 3;
    };
    // Continue on the disc screen and on the PC screen, then Start on the plan: each screen's green
    // button, pressed with the pointer as a user does, which stays on it until the next screen shows.
    const std::vector<std::pair<std::u32string, std::u32string>> steps{{U"Your disc", U"Your PC"},
                                                                       {U"Your PC", U"Before the first build"},
                                                                       {U"Before the first build", U"Building the game"}};
    auto ascii = [](const std::u32string& text) { return std::string(text.begin(), text.end()); };
    for (const auto& [screen, next] : steps) {
        testing::Image image;
        std::vector<std::pair<int, int>> green;
        if (!testing::eventually(
                [&] {
                    image = x.capture(window);
                    green = image.width > 0 ? testing::buttons(image, testing::primary) : green;
                    return image.width > 0 && shows(image, screen) && !green.empty();
                },
                60s))
            return fmt::format("the screen \"{}\" with its green button did not show\n{}", ascii(screen),
                               launcher.error_output());
        const auto where = x.geometry(window);
        if (!xdotool({"mousemove", "--sync", std::to_string(where.x + green.back().first),
                      std::to_string(where.y + green.back().second), "click", "1"}))
            return "xdotool could not click";
        if (!testing::eventually([&] { return shows(x.capture(window), next); }, 60s))
            return fmt::format("the click on \"{}\" did not lead to \"{}\"\n{}", ascii(screen), ascii(next),
                               launcher.error_output());
    }
    // Without the focus the beach stands still, so what the launcher spends is what the build's
    // changes cost it (the moving beach's own cost is window_bench's figure).
    x.focus_nothing();
    const std::string process = fmt::format("/proc/{}/stat", launcher.pid());
    const std::string ui_thread = fmt::format("/proc/{0}/task/{0}/stat", launcher.pid());
    const auto started = Clock::now();
    const double cpu_before = cpu_seconds(process), ui_before = cpu_seconds(ui_thread);
    while (!fs::exists(setup.done) && seconds_since(started) < seconds * 3 + 60) std::this_thread::sleep_for(20ms);
    const double took = seconds_since(started);
    const double cpu = cpu_seconds(process) - cpu_before, ui = cpu_seconds(ui_thread) - ui_before;
    if (!fs::exists(setup.done)) return "the build did not run to its end\n" + launcher.error_output();
    fmt::print("with the window (unfocused): build {:.1f} s; launcher processor time {:.2f} s ({:.1f} % of one core), "
               "of it the UI thread {:.2f} s ({:.1f} %)\n",
               took, cpu, 100 * cpu / took, ui, 100 * ui / took);
    return std::nullopt;
}

std::optional<Failure> without_window(const Setup& setup, int seconds) {
    fs::remove(setup.done);
    auto arguments = setup.arguments(setup.dir / "home-console");
    arguments.push_back("install");
    arguments.push_back(path_text(testing::known_wii_iso()));
    testing::ProgramOptions options;
    options.env["PATH"] = setup.path();
    options.env["LOCALAPPDATA"] = path_text(setup.dir / "appdata");
    options.timeout = std::chrono::seconds(seconds * 3 + 60);
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    const auto started = Clock::now();
    auto run = testing::run_program(PALMSHORE_KNOWN_DISC_LAUNCHER, arguments, options);
    const double took = seconds_since(started);
    getrusage(RUSAGE_CHILDREN, &after);
    // The stand-in translator fails on purpose once it has printed its lines: the build ends with
    // status 1 after that, and with anything else before it.
    if (!fs::exists(setup.done) || run.status != 1)
        return fmt::format("the console's build did not run to its end (status {})\n{}", run.status, run.err);
    auto seconds_of = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    const double cpu = seconds_of(after.ru_utime) - seconds_of(before.ru_utime) + seconds_of(after.ru_stime) -
                       seconds_of(before.ru_stime);
    fmt::print("without the window: build {:.1f} s; launcher and tools processor time {:.2f} s\n", took, cpu);
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 120;
    fmt::print("a build whose translator prints 100 lines a second for {} s\n", seconds);
    Setup setup(seconds);
    int status = 0;
    for (auto [what, run] : {std::pair{"with the window", &with_window}, std::pair{"without the window", &without_window}}) {
        if (auto failure = run(setup, seconds)) {
            fmt::print(stderr, "build_window_bench: {}: {}\n", what, *failure);
            status = 1;
        }
    }
    return status;
}
