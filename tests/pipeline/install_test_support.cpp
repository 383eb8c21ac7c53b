/*
 * Sets up a launcher home in a temporary folder and runs the fixture launcher against it, in the
 * foreground or the background, then reads back what it printed and what it installed. The
 * constructor fixes the paths and the marker, and options() turns them into the launcher's
 * environment. install() and install_in_background() both call server_if_needed() first, so a
 * server is listening before the launcher starts. install() drops that server when the run
 * returns; install_in_background() hands it to the caller with the run. The free functions parse
 * an install's error stream and list the game folder for the checks.
 */
#include "install_test_support.h"

#include <unistd.h>

#include <fmt/format.h>

#include "data_folder/home.h"
#include "download/unpack.h"
#include "manifest/manifest.h"
#include "util/sha256.h"

namespace palmshore::testing {
namespace fs = std::filesystem;

// Order matters: skipped_stages() searches for these exact names, and tests pick stages by index.
const std::vector<std::string> stage_names{
    "Downloading the build tools and the code", "Extracting the game data from your disc", "Translating the game code",
    "Preparing the build",                      "Compiling",                               "Installing"};

// The marker joins this process id with the temp folder's name, so parallel test processes and
// homes each get their own value.
InstallHome::InstallHome(const TempDir& dir)
    : path(dir / "home"), base(dir / "appdata" / "PalmshoreNative"), image(dir / "disc.iso"),
      marker(fmt::format("PALMSHORE_TEST_RUN={}-{}", ::getpid(), dir.path().filename().string())) {
    // Each home copies the disc, so a test can change its write time without touching the shared
    // fixture.
    fs::copy_file(pipeline_fixture::disc_image(), image);
}

ProgramOptions InstallHome::options(std::chrono::seconds timeout) const {
    ProgramOptions options;
    // The launcher's base folder is LOCALAPPDATA/PalmshoreNative, so pointing LOCALAPPDATA at
    // base's parent makes it land on base.
    options.env["LOCALAPPDATA"] = base.parent_path().string();
    options.env["PATH"] = pipeline_fixture::path_with_dotnet();
    options.env["PALMSHORE_RELEASES"] = fmt::format("http://127.0.0.1:{}/releases", pipeline_fixture::port());
    // The marker is split at its first '=' into a variable name and value, e.g.
    // "PALMSHORE_TEST_RUN=4242-x" becomes PALMSHORE_TEST_RUN set to "4242-x".
    const auto equals = marker.find('=');
    options.env[marker.substr(0, equals)] = marker.substr(equals + 1);
    options.timeout = timeout;
    return options;
}

std::vector<std::string> InstallHome::install_arguments(const std::vector<std::string>& extra) const {
    // Extra options such as --portable go after --home and before the install subcommand and the
    // image path.
    std::vector<std::string> arguments{"--home", path.string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back("install");
    arguments.push_back(image.string());
    return arguments;
}

bool InstallHome::needs_downloads() const {
    const Home home{path, false};
    auto entries = parse_manifest(read_text(pipeline_fixture::manifest_file()));
    // A manifest that cannot be parsed counts as needing downloads, so a server is started rather
    // than a run left without one.
    if (!entries) return true;
    for (const Entry& entry : *entries)
        if (!is_up_to_date(entry_target(home, entry), entry.sha256)) return true;
    // Computed once per test process, on the first call.
    static const std::string source_digest = [] {
        const std::string zip = read_text(pipeline_fixture::source_package_zip());
        return sha256_hex(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()));
    }();
    return !is_up_to_date(path / "source", source_digest);
}

std::unique_ptr<HttpServer> InstallHome::server_if_needed() const {
    if (!needs_downloads()) return nullptr;
    auto server = std::make_unique<HttpServer>(pipeline_fixture::port(), std::chrono::seconds(300));
    pipeline_fixture::serve_all(*server);
    return server;
}

ProgramRun InstallHome::install(const std::vector<std::string>& extra) const {
    // The server lives in this local until run_program returns and is dropped with it, which frees
    // the shared port.
    auto server = server_if_needed();
    return run_program(pipeline_fixture::launcher(), install_arguments(extra), options());
}

BackgroundOptions InstallHome::background_options() const {
    BackgroundOptions background;
    background.program = options();
    return background;
}

BackgroundInstall InstallHome::install_in_background(BackgroundOptions background,
                                                     const std::vector<std::string>& extra) const {
    BackgroundInstall install;
    // Stored in the result so the caller decides how long it stays up; a test may reset it while
    // the run goes on.
    install.server = server_if_needed();
    install.run = std::make_unique<BackgroundRun>(pipeline_fixture::launcher(), install_arguments(extra), background);
    return install;
}

ProgramRun InstallHome::play() const { return run_program(game() / "PalmshoreNative.exe", {}, options()); }

void use_file_call_probe(ProgramOptions& options, const fs::path& log, const std::string& kill_after) {
    options.env["LD_PRELOAD"] = FILE_CALL_PROBE;
    options.env["PALMSHORE_PROBE_LOG"] = log.string();
    // With an empty kill_after the variable stays unset, and the probe only logs.
    if (!kill_after.empty()) options.env["PALMSHORE_PROBE_KILL_AFTER"] = kill_after;
}

std::vector<std::string> stage_headers(const std::string& err) {
    std::vector<std::string> headers;
    std::size_t at = 0;
    while ((at = err.find("== ", at)) != std::string::npos) {
        // Only a "== " at the start of a line counts: in "x== a\n== b\n" the first match follows
        // 'x' and is passed over, giving just "b". Stepping by 3 moves past each match either way.
        if (at == 0 || err[at - 1] == '\n') {
            const auto end = err.find('\n', at);
            headers.push_back(err.substr(at + 3, end - at - 3));
        }
        at += 3;
    }
    return headers;
}

std::set<std::string> skipped_stages(const std::string& err) {
    std::set<std::string> skipped;
    for (const std::string& name : stage_names)
        if (err.find(fmt::format("\n   {}: up to date, skipped.\n", name)) != std::string::npos) skipped.insert(name);
    return skipped;
}

std::set<std::string> game_tree(const fs::path& game) {
    std::set<std::string> tree;
    std::error_code error;
    // The error_code form turns a missing folder into an empty set instead of an exception, and
    // iteration stops at the first error.
    for (fs::recursive_directory_iterator it(game, error), end; !error && it != end; it.increment(error))
        tree.insert(it->path().lexically_relative(game).generic_string());
    return tree;
}

const std::set<std::string>& complete_game_tree() {
    static const std::set<std::string> tree = [] {
        // Four fixed top-level names, plus every entry of the source package's wii_bootstrap
        // folder under the same relative path.
        std::set<std::string> names{"PalmshoreNative.exe", "palmshore_audio.dll", "dsp_coef.bin", "wii_bootstrap"};
        for (const auto& entry : fs::recursive_directory_iterator(
                 pipeline_fixture::source_package_folder() / "runtime/data/wii_bootstrap"))
            names.insert("wii_bootstrap/" +
                         entry.path()
                             .lexically_relative(pipeline_fixture::source_package_folder() / "runtime/data/wii_bootstrap")
                             .generic_string());
        return names;
    }();
    return tree;
}

std::string describe(const ProgramRun& run) { return fmt::format("status {}\n--- out\n{}--- err\n{}", run.status, run.out, run.err); }

}  // namespace palmshore::testing
