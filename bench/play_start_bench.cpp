// The desktop shortcut's start when everything is current: from starting the launcher with
// --play to the game's process running, with a release service (on 127.0.0.1) that answers at
// once that nothing is newer. The launcher is the release build of the pipeline tests, so the
// version check of the state runs too; the "game" is this program, which notes when it starts.
//   play_start_bench [runs, default 30]
#include <fmt/format.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data_folder/state.h"
#include "fixtures/pipeline/pipeline_fixture.h"
#include "support/http_server.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "util/path_text.h"

namespace {

using namespace palmshore;
namespace fs = std::filesystem;

constexpr const char* mark_variable = "PALMSHORE_BENCH_GAME_MARK";

std::int64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    // Started by the launcher as the game: note the moment and end.
    if (const char* mark = std::getenv(mark_variable)) {
        const std::string noted = std::to_string(monotonic_ns());
        // Whole or not at all: the benchmark may look while it is written.
        testing::write_text(std::string(mark) + ".part", noted);
        fs::rename(std::string(mark) + ".part", mark);
        return 0;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

    testing::TempDir dir;
    const Home home{dir / "home", false};
    fs::create_directories(home.path / "game");
    fs::create_symlink(fs::read_symlink("/proc/self/exe"), installed_game_path(home));
    State state;
    state.built_version = "0.1.0";
    state.installed_at = 1'700'000'000;
    if (!save_state(home, state)) return 1;

    testing::HttpServer server;
    server.serve("/latest", R"({"tag_name":"v0.1.0","body":"this release","assets":[]})", "application/json");
    const fs::path mark = dir / "game-started";
    testing::ProgramOptions options;
    options.env = {{"PALMSHORE_RELEASES_API", server.url("/latest")},
                   {"LOCALAPPDATA", path_text(dir / "appdata")},
                   {"DISPLAY", std::nullopt},
                   {mark_variable, path_text(mark)}};

    std::vector<double> to_game, to_exit;
    for (int run = 0; run < runs; ++run) {
        fs::remove(mark);
        const std::int64_t start = monotonic_ns();
        auto done = testing::run_program(testing::pipeline_fixture::launcher(),
                                         {"--play", "--home", path_text(home.path)}, options);
        const std::int64_t ended = monotonic_ns();
        if (done.status != 0) {
            fmt::print(stderr, "the launcher failed: {}\n", done.err);
            return 1;
        }
        // The game is not waited for: give it the moment to write its note.
        for (int wait = 0; wait < 1000 && !fs::exists(mark); ++wait) ::usleep(1000);
        const std::int64_t game = std::stoll(testing::read_text(mark));
        to_game.push_back(static_cast<double>(game - start) / 1e6);
        to_exit.push_back(static_cast<double>(ended - start) / 1e6);
    }
    fmt::print("--play start, everything current, release service answering at once ({} runs)\n", runs);
    fmt::print("  launcher start to game process: median {:.1f} ms, min {:.1f} ms, 90th percentile {:.1f} ms\n",
               percentile(to_game, 0.5), percentile(to_game, 0.0), percentile(to_game, 0.9));
    fmt::print("  launcher start to launcher exit: median {:.1f} ms\n", percentile(to_exit, 0.5));
    fmt::print("  release check requests answered: {}\n", server.requests_for("/latest").size());
    return 0;
}
