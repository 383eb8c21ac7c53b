// install IMAGE as a user runs it: the fixture launcher downloads the toolchain and the source
// package from the test server, extracts the disc, runs the test dotnet, configures and builds
// with this machine's CMake, Ninja and compiler, and installs a game that runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>

#include <fmt/format.h>

#include "data_folder/state.h"
#include "manifest/manifest.h"
#include "pipeline/build_tools.h"
#include "pipeline/fingerprint.h"
#include "util/file_ops.h"

#include "install_test_support.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;
namespace fixture = testing::pipeline_fixture;
using testing::describe;
using testing::stage_names;

class Install : public ::testing::Test {
protected:
    testing::TempDir dir;
    testing::InstallHome home{dir};

    testing::ProgramRun install(const std::vector<std::string>& extra = {}) { return home.install(extra); }
};

TEST_F(Install, FromAnEmptyHomeThenAgainWithEveryStageCurrent) {
    auto first = install();
    ASSERT_EQ(first.status, 0) << describe(first);
    EXPECT_EQ(first.out, fmt::format("Installed: {}\n", (home.game() / "PalmshoreNative.exe").string()));
    EXPECT_EQ(testing::stage_headers(first.err), stage_names);
    EXPECT_TRUE(testing::skipped_stages(first.err).empty()) << first.err;
    for (const char* line : {"\n   Downloading llvm-mingw\u2026\n", "\n   Unpacking zstd\u2026\n",
                             "\n   Downloading the game's code (version 0.1.0)\u2026\n", "% Checking the disc image\u2026\n",
                             "\n   66% Writing the build graph\u2026\n", " of about 100.0 MB\n"})
        EXPECT_NE(first.err.find(line), std::string::npos) << line;
    EXPECT_NE(first.err.find(" steps\n"), std::string::npos) << "Ninja's progress";
    const auto log_line = first.err.rfind("\nlog: " + (home.path / "logs" / "install-").string());
    ASSERT_NE(log_line, std::string::npos);
    EXPECT_TRUE(first.err.ends_with(".log\n"));

    // The game runs and knows the disc.
    auto game = home.play();
    ASSERT_EQ(game.status, 0) << describe(game);
    EXPECT_NE(game.out.find("game id: RTQP4K\n"), std::string::npos) << game.out;
    EXPECT_NE(game.out.find(fmt::format("dvd_root: {} (disc data found)", home.disc().string())), std::string::npos)
        << game.out;
    EXPECT_NE(testing::read_text(home.config()).find("dvd_root"), std::string::npos);
    EXPECT_EQ(testing::game_tree(home.game()), testing::complete_game_tree());

    // The state holds every record, each what its stage computes.
    const State state = load_state(Home{home.path, false});
    ASSERT_EQ(state.stages.size(), 5u);
    auto manifest = parse_manifest(testing::read_text(fixture::manifest_file()));
    ASSERT_TRUE(manifest);
    std::vector<FingerprintPair> pins;
    for (const Entry& entry : *manifest) pins.push_back({entry.name, entry.sha256});
    EXPECT_EQ(state.stages.at("toolchain"), fingerprint(pins));
    const auto mtime = std::chrono::floor<std::chrono::seconds>(
                           std::chrono::file_clock::to_sys(fs::last_write_time(home.image)))
                           .time_since_epoch()
                           .count();
    EXPECT_EQ(state.stages.at("extract"),
              fingerprint({{"image", forward_slashes(home.image)},
                           {"size", std::to_string(fs::file_size(home.image))},
                           {"mtime", std::to_string(mtime)},
                           {"dol", fixture::main_dol_sha256()}}));
    EXPECT_EQ(state.image, home.image.string());
    EXPECT_EQ(state.built_version, "0.1.0");
    ASSERT_TRUE(state.installed_at);
    const auto install_time = std::stoull(state.stages.at("install"));
    EXPECT_GE(install_time, *state.installed_at);
    EXPECT_LE(install_time, *state.installed_at + 1);
    const std::string text = testing::read_text(home.path / "launcher-state.json");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11);

    auto second = install();
    ASSERT_EQ(second.status, 0) << describe(second);
    EXPECT_EQ(testing::stage_headers(second.err), stage_names);
    EXPECT_EQ(testing::skipped_stages(second.err),
              (std::set<std::string>(stage_names.begin(), stage_names.begin() + 4)));
    // In order, each right after its own stage's header.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NE(second.err.find(fmt::format("== {0}\n   {0}: up to date, skipped.\n", stage_names[i])),
                  std::string::npos)
            << second.err;
    EXPECT_NE(second.err.find("no work to do"), std::string::npos) << second.err;
    EXPECT_GT(load_state(Home{home.path, false}).installed_at, std::optional<std::uint64_t>(0));
}

TEST_F(Install, EachChangedInputRerunsOnlyTheStagesThatDependOnIt) {
    auto first = install();
    ASSERT_EQ(first.status, 0) << describe(first);

    struct Row {
        const char* change;
        std::function<void()> apply;
        std::set<std::string> skipped;  // of the first four stages
    };
    const std::string tools = stage_names[0], extract = stage_names[1], translate = stage_names[2],
                      configure = stage_names[3];
    const std::vector<Row> rows{
        {"touch the image",
         [&] { fs::last_write_time(home.image, fs::last_write_time(home.image) + std::chrono::seconds(60)); },
         {tools, translate, configure}},
        {"delete sys/fst.bin", [&] { fs::remove(home.disc() / "sys/fst.bin"); }, {tools, translate, configure}},
        {"delete shards.cmake", [&] { fs::remove(home.generated() / "build_shards/shards.cmake"); },
         {tools, extract, configure}},
        {"delete build.ninja", [&] { fs::remove(home.native() / "build.ninja"); }, {tools, extract, translate}},
        {"a new file under runtime/src",
         [&] { testing::write_text(home.path / "source/runtime/src/extra_notes.cpp", "// added by hand\n"); },
         {tools, extract}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.change);
        row.apply();
        auto run = install();
        ASSERT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(testing::skipped_stages(run.err), row.skipped) << run.err;
        EXPECT_EQ(testing::game_tree(home.game()), testing::complete_game_tree());
    }
}

// A power cut cannot be staged here; the order of the launcher's file calls shows what one would
// leave. Every file written into a staging folder is flushed (an fsync of it, or a syncfs of its
// file system) after it was written and before the folder is renamed into place; the folder that
// holds it is flushed after that rename; and only then is the state file, which records the
// stage, replaced. Two runs: one that puts new folders in place, one that replaces them.
TEST_F(Install, EveryStagedFileIsOnDiskBeforeItsFolderIsSwappedInAndItsRecordIsSaved) {
    const fs::path root = fs::canonical(dir.path());
    const fs::path home_path = root / "home";
    for (const char* run_name : {"into an empty home", "replacing both folders"}) {
        SCOPED_TRACE(run_name);
        const fs::path log = dir / fmt::format("calls-{}.log", run_name[0]);
        auto options = home.options();
        testing::use_file_call_probe(options, log);
        fs::last_write_time(home.image, fs::last_write_time(home.image) + std::chrono::seconds(1));
        auto server = home.server_if_needed();
        auto run = testing::run_program(fixture::launcher(), home.install_arguments(), options);
        ASSERT_EQ(run.status, 0) << describe(run);

        std::vector<std::string> calls;
        std::istringstream lines(testing::read_text(log));
        for (std::string line; std::getline(lines, line);) calls.push_back(line);
        auto find_call = [&](const std::string& call, std::size_t from) {
            return static_cast<std::size_t>(std::find(calls.begin() + static_cast<std::ptrdiff_t>(from), calls.end(), call) -
                                            calls.begin());
        };
        for (const fs::path& folder : {home_path / "disc" / fixture::game_id(), home_path / "game"}) {
            SCOPED_TRACE(folder.string());
            const std::string staging = folder.string() + ".staging";
            const std::size_t swap = find_call(fmt::format("rename {}\t{}", staging, folder.string()), 0);
            ASSERT_LT(swap, calls.size()) << "no rename of the staging folder into place";
            std::size_t written = 0;
            for (std::size_t i = 0; i < calls.size(); ++i) {
                if (!calls[i].starts_with("write " + staging + "/")) continue;
                ++written;
                const std::string file = calls[i].substr(6);
                EXPECT_LT(i, swap) << file << " written after the swap";
                bool flushed = false;
                for (std::size_t k = i + 1; k < swap && !flushed; ++k)
                    flushed = calls[k] == "fsync " + file || calls[k] == "fdatasync " + file ||
                              calls[k].starts_with("syncfs " + root.string());
                EXPECT_TRUE(flushed) << file << " is not flushed before the swap";
            }
            EXPECT_GT(written, 2u);
            const std::size_t parent = find_call("fsync " + folder.parent_path().string(), swap);
            EXPECT_LT(parent, calls.size()) << "the folder holding it is not flushed after the swap";
            const std::string state = (home_path / "launcher-state.json").string();
            const std::size_t saved = find_call(fmt::format("rename {}.tmp\t{}", state, state), parent);
            EXPECT_LT(saved, calls.size()) << "no state saved after the swap";
            EXPECT_LT(find_call(fmt::format("fsync {}.tmp", state), parent), saved);
        }
    }
}

// A staged game that the disk does not take (its flush fails) is not swapped in: the install
// stops with the flush's message, and the game folder in place (known by a file put into it)
// and the state file stay as the last install left them.
TEST_F(Install, AStagedGameThatCannotBeFlushedLeavesTheLastInstallInPlace) {
    auto first = install();
    ASSERT_EQ(first.status, 0) << describe(first);
    testing::write_text(home.game() / "last-install.txt", "kept");
    const std::string state_before = testing::read_text(home.path / "launcher-state.json");

    auto options = home.options();
    testing::use_file_call_probe(options, dir / "calls.log");
    options.env["PALMSHORE_PROBE_FAIL_FLUSH"] = "game.staging";
    auto server = home.server_if_needed();
    auto run = testing::run_program(fixture::launcher(), home.install_arguments(), options);
    EXPECT_EQ(run.status, 1) << describe(run);
    const std::string message = fmt::format("Cannot write {}: Input/output error", (home.path / "game.staging").string());
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    EXPECT_EQ(testing::read_text(home.game() / "last-install.txt"), "kept");
    EXPECT_EQ(testing::read_text(home.path / "launcher-state.json"), state_before);
    fs::remove(home.game() / "last-install.txt");
    EXPECT_EQ(testing::game_tree(home.game()), testing::complete_game_tree());
}

// A developer's environment: a toolchain file that stops any configure that reads it, compile and
// link flags, and a Ninja status format without the step counts. The build must not see them: it
// configures to the same cache and prints the same step lines as without them.
TEST_F(Install, TheUsersBuildVariablesDoNotReachTheBuild) {
    auto plain = install();
    ASSERT_EQ(plain.status, 0) << describe(plain);
    const std::string plain_cache = testing::read_text(home.native() / "CMakeCache.txt");
    auto compile_percent_lines = [](const std::string& err) {
        const auto from = err.find("== Compiling\n"), to = err.find("== Installing\n");
        std::istringstream lines(err.substr(from, to - from));
        std::vector<std::string> found;
        for (std::string line; std::getline(lines, line);)
            if (line.find("% ") != std::string::npos && line.ends_with(" steps")) found.push_back(line);
        // Those of the compile itself: a first build also counts CMake's own re-check steps.
        if (!found.empty()) {
            const std::string total = found.back().substr(found.back().rfind(" of "));
            std::erase_if(found, [&](const std::string& line) { return !line.ends_with(total); });
        }
        return found;
    };
    const auto plain_steps = compile_percent_lines(plain.err);
    ASSERT_FALSE(plain_steps.empty()) << plain.err;

    // A fresh configure is the one that reads them.
    ASSERT_FALSE(remove_path(home.native()));
    testing::write_text(dir / "user-toolchain.cmake", "message(FATAL_ERROR \"the user's toolchain file was read\")\n");
    auto options = home.options();
    options.env["CMAKE_TOOLCHAIN_FILE"] = (dir / "user-toolchain.cmake").string();
    options.env["CMAKE_BUILD_TYPE"] = "Debug";
    options.env["CXXFLAGS"] = "-DUSER_CXXFLAGS_LEAKED";
    options.env["CFLAGS"] = "-DUSER_CFLAGS_LEAKED";
    options.env["LDFLAGS"] = "-Wl,--no-such-linker-option";
    options.env["NINJA_STATUS"] = "%p ";
    auto run = testing::run_program(fixture::launcher(), home.install_arguments(), options);
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(testing::read_text(home.native() / "CMakeCache.txt"), plain_cache);
    EXPECT_EQ(compile_percent_lines(run.err), plain_steps) << run.err;
    auto game = home.play();
    EXPECT_EQ(game.status, 0) << describe(game);
}

}  // namespace
}  // namespace palmshore
