// What the install tests share: a home for the fixture launcher, a test server that is up only
// while a run has something to download (the tests of this build take turns on its one port),
// and the checks of a finished install.
#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "background_run.h"
#include "fixtures/pipeline/pipeline_fixture.h"
#include "support/http_server.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace palmshore::testing {

// The display names of the six stages, in order.
extern const std::vector<std::string> stage_names;

// A launcher run in the background with the server it may need.
struct BackgroundInstall {
    std::unique_ptr<HttpServer> server;
    std::unique_ptr<BackgroundRun> run;
};

// How long one install may take: a whole build from an empty home takes about a minute on a quiet
// machine of two cores, a few while another build shares it; one that takes longer has hung.
inline constexpr std::chrono::seconds install_time_limit{300};

// A home that the fixture launcher builds into.
class InstallHome {
public:
    explicit InstallHome(const TempDir& dir);

    std::filesystem::path path;
    std::filesystem::path base;   // LOCALAPPDATA/PalmshoreNative
    std::filesystem::path image;  // this home's own copy of the fixture disc, free to touch
    // Put into every launcher's environment, so that its tools can be found among all processes.
    std::string marker;

    // The launcher's environment: the base folder, the test dotnet on PATH, the server's releases.
    ProgramOptions options(std::chrono::seconds timeout = install_time_limit) const;
    std::vector<std::string> install_arguments(const std::vector<std::string>& extra = {}) const;

    // True when a pinned archive or the source package is not unpacked in the home yet.
    bool needs_downloads() const;
    // A server with every fixture file when needs_downloads(), else nothing.
    std::unique_ptr<HttpServer> server_if_needed() const;

    ProgramRun install(const std::vector<std::string>& extra = {}) const;
    BackgroundInstall install_in_background(BackgroundOptions options, const std::vector<std::string>& extra = {}) const;
    BackgroundOptions background_options() const;

    std::filesystem::path game() const { return path / "game"; }
    std::filesystem::path disc() const { return path / "disc" / pipeline_fixture::game_id(); }
    std::filesystem::path generated() const { return path / "build" / "generated"; }
    std::filesystem::path native() const { return path / "build" / "native"; }
    std::filesystem::path config() const { return base / "Config.toml"; }

    // Runs the installed game and gives what it prints.
    ProgramRun play() const;
};

// Preloads file_call_probe.cpp into the launcher of a run: its file calls are logged to `log`,
// and with `kill_after` it is killed right after a rename to a name that contains that text.
void use_file_call_probe(ProgramOptions& options, const std::filesystem::path& log,
                         const std::string& kill_after = {});

// The "== " lines of an install's error stream, and the stages it reported skipped.
std::vector<std::string> stage_headers(const std::string& err);
std::set<std::string> skipped_stages(const std::string& err);

// The entries of the game folder (relative paths), or empty when there is none.
std::set<std::string> game_tree(const std::filesystem::path& game);
// What a complete install of the fixture's game holds.
const std::set<std::string>& complete_game_tree();

std::string describe(const ProgramRun& run);

}  // namespace palmshore::testing
