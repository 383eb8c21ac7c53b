// The Windows launcher, run under Wine, beside the Linux launcher built from the same sources: the
// same usage text, statuses and messages, the same disc reports and the same extracted trees, and
// a fetch from the tests' HTTP server. Line ends aside: Windows' C runtime writes "\r\n".
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include <fmt/format.h>

#include "disc/disc_images.h"
#include "download/unpack.h"
#include "manifest/manifest.h"
#include "support/http_server.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace palmshore {
namespace {

namespace fs = std::filesystem;
using testing::ProgramOptions;
using testing::ProgramRun;

const fs::path windows_launcher = WINDOWS_LAUNCHER;
const fs::path windows_console_twin = WINDOWS_CONSOLE_TWIN;
const fs::path windows_known_disc_launcher = WINDOWS_KNOWN_DISC_LAUNCHER;
const fs::path windows_fetch_launcher = WINDOWS_TEST_MANIFEST_LAUNCHER;
const fs::path windows_fetch_fixtures = WINDOWS_FETCH_FIXTURES;

ProgramRun run_under_wine(const fs::path& program, std::vector<std::string> arguments, ProgramOptions options = {}) {
    arguments.insert(arguments.begin(), program.string());
    return testing::run_program(WINE_RUN, arguments, options);
}

std::string without_carriage_returns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// The one line of a disc report that differs from run to run.
std::string without_timing(const std::string& report) {
    return std::regex_replace(report, std::regex("checked in: +[0-9.]+ s\n"), "checked in: (time) s\n");
}

class WineCli : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(windows_launcher))
            GTEST_SKIP() << windows_launcher << " is not built; `make windows-test` builds it and runs these tests";
        options.env["LOCALAPPDATA"] = (dir / "appdata").string();
    }
    testing::TempDir dir;
    ProgramOptions options;
};

// What cmd and PowerShell run when a user types PalmshoreLauncher: the console twin, which must
// hand on the exe's status and every byte it wrote, arguments unchanged.
TEST_F(WineCli, TheConsoleTwinGivesTheExesStatusAndOutput) {
    ASSERT_TRUE(fs::exists(windows_console_twin)) << "`make windows` builds it beside the exe";
    struct Row {
        std::vector<std::string> arguments;
        int status;
    };
    const std::vector<Row> rows = {
        {{"help"}, 0},
        {{"check-disc", "missing.iso"}, 1},
        {{"check-disc", "missing \"disc\" \xC3\xA9.iso", "extra"}, 1},
        {{"--bogus"}, 2},
    };
    options.working_folder = dir.path();
    for (const Row& row : rows) {
        SCOPED_TRACE(fmt::format("{}", fmt::join(row.arguments, " ")));
        ProgramRun exe = run_under_wine(windows_launcher, row.arguments, options);
        ProgramRun twin = run_under_wine(windows_console_twin, row.arguments, options);
        EXPECT_EQ(exe.status, row.status) << exe.err;
        EXPECT_EQ(twin.status, row.status) << twin.err;
        EXPECT_EQ(twin.out, exe.out);
        EXPECT_EQ(twin.err, exe.err);
    }
}

TEST_F(WineCli, UsageStatusesAndMessagesMatchTheLinuxBuild) {
    const std::vector<std::vector<std::string>> rows = {
        {"help"},          {"--help"},       {"fetch", "-h"}, {"--home"},    {"-h", "--home"},
        {"--bogus"},       {"--"},           {"frobnicate"},  {"-"},         {"check-disc"},
        {"extract", "x"}, {"extract", "a", "b", "c"},
    };
    for (const auto& arguments : rows) {
        SCOPED_TRACE(fmt::format("{}", fmt::join(arguments, " ")));
        ProgramRun linux_run = testing::run_launcher(arguments, options);
        ProgramRun windows_run = run_under_wine(windows_launcher, arguments, options);
        EXPECT_EQ(windows_run.status, linux_run.status);
        EXPECT_EQ(without_carriage_returns(windows_run.out), linux_run.out);
        EXPECT_EQ(without_carriage_returns(windows_run.err), linux_run.err);
    }
}

// Every container the launcher reads, so each decoder (zlib, bzip2 or LZMA, zstd) and the AES of
// the Wii partitions run in the Windows build too.
TEST_F(WineCli, CheckDiscGivesTheSameReportForEveryContainer) {
    const fs::path iso = testing::known_wii_iso();
    const std::vector<fs::path> images = {
        iso,
        testing::in_container(iso, "wbfs"),
        testing::in_container(iso, "ciso"),
        testing::in_container(iso, "gcz"),
        testing::in_container(iso, "wia"),
        testing::in_container(iso, "dolphin-rvz"),
        testing::modified_wii_iso(),
    };
    for (const fs::path& image : images) {
        SCOPED_TRACE(image.filename().string());
        // The image is named relative to its folder, so both reports print the same name.
        options.working_folder = image.parent_path();
        ProgramRun linux_run = testing::run_program(PALMSHORE_KNOWN_DISC_LAUNCHER,
                                                    {"check-disc", image.filename().string()}, options);
        ProgramRun windows_run =
            run_under_wine(windows_known_disc_launcher, {"check-disc", image.filename().string()}, options);
        EXPECT_EQ(windows_run.status, linux_run.status) << windows_run.err;
        EXPECT_EQ(without_timing(without_carriage_returns(windows_run.out)), without_timing(linux_run.out));
        EXPECT_EQ(without_carriage_returns(windows_run.err), linux_run.err);
    }
}

TEST_F(WineCli, ExtractWritesTheSameTree) {
    const fs::path iso = testing::known_wii_iso();
    for (const fs::path& image : {iso, testing::in_container(iso, "dolphin-rvz")}) {
        SCOPED_TRACE(image.filename().string());
        const std::string name = image.stem().string() + image.extension().string().substr(1);
        options.working_folder = dir.path();
        ProgramRun linux_run = testing::run_launcher({"extract", image.string(), name + "-linux"}, options);
        ASSERT_EQ(linux_run.status, 0) << linux_run.err;
        ProgramRun windows_run = run_under_wine(windows_launcher, {"extract", image.string(), name + "-windows"}, options);
        ASSERT_EQ(windows_run.status, 0) << windows_run.err;

        const auto linux_tree = testing::tree_digest(dir / (name + "-linux"));
        EXPECT_FALSE(linux_tree.empty());
        EXPECT_EQ(testing::tree_digest(dir / (name + "-windows")), linux_tree);
    }
}

TEST_F(WineCli, FetchDownloadsResumesAndRefusesAHostileArchive) {
    testing::HttpServer server{PALMSHORE_FETCH_TEST_PORT, std::chrono::seconds(300)};
    for (const char* file : {"alpha.zip", "beta.tar.gz", "delta.zip", "epsilon.tar.gz"})
        server.serve_file(std::string("/") + file, windows_fetch_fixtures / file);
    server.serve_file("/mirror-b/gamma.tar.bz2", windows_fetch_fixtures / "gamma.tar.bz2");
    auto entries = parse_manifest(testing::read_text(windows_fetch_fixtures / "toolchain.toml"));
    ASSERT_TRUE(entries) << entries.error();
    auto sha256_of = [&](std::string_view name) {
        return std::find_if(entries->begin(), entries->end(), [&](const Entry& e) { return e.name == name; })->sha256;
    };
    options.working_folder = dir.path();
    auto fetch = [&](std::vector<std::string> names, std::chrono::seconds timeout = std::chrono::seconds(180)) {
        names.insert(names.begin(), {"--home", "home", "fetch"});
        options.timeout = timeout;
        return run_under_wine(windows_fetch_launcher, names, options);
    };
    const fs::path home = dir / "home";

    auto first = fetch({"gamma", "alpha", "beta"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(testing::read_text(home / "toolchain" / "alpha" / "bin" / "tool.txt"), "alpha tool\n");
    EXPECT_EQ(testing::read_text(home / "toolchain" / "deps" / "beta" / "beta-src" / "include" / "beta.h"),
              "#define BETA 1\n");
    EXPECT_EQ(testing::read_text(home / "toolchain" / "deps" / "gamma" / "gamma.txt"), "gamma\n");
    EXPECT_EQ(server.requests_for("/mirror-a/gamma.tar.bz2").size(), 1u);  // missing there: the next mirror
    for (const auto& request : server.requests()) EXPECT_EQ(request.user_agent, "PalmshoreLauncher/0.1.0");

    server.clear_log();
    auto again = fetch({"alpha", "beta", "gamma"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(without_carriage_returns(again.out),
              "alpha          already installed\n"
              "beta           already installed\n"
              "gamma          already installed\n");
    EXPECT_TRUE(server.requests().empty());

    // Killed half way through a download, the next run resumes where the file ends.
    const std::uint64_t delta_size = fs::file_size(windows_fetch_fixtures / "delta.zip");
    server.set_fault("/delta.zip", {.stall_at = delta_size / 2});
    auto killed = fetch({"delta"}, std::chrono::seconds(20));
    EXPECT_EQ(killed.status, -1);
    server.clear_fault("/delta.zip");
    server.release_stalls();
    auto resumed = fetch({"delta"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    auto log = server.requests_for("/delta.zip");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[1].range, "");
    EXPECT_EQ(fs::file_size(home / "toolchain" / "delta" / "delta.bin"), 4u << 20);
    EXPECT_TRUE(is_up_to_date(home / "toolchain" / "delta", sha256_of("delta")));

    // Pinned, yet hostile: a name that climbs out and a link that points out. Nothing lands.
    auto hostile = fetch({"epsilon"});
    EXPECT_EQ(hostile.status, 1);
    EXPECT_FALSE(fs::exists(home / "toolchain" / "deps" / "epsilon"));
    EXPECT_FALSE(fs::exists(dir / "evil.txt"));
    EXPECT_FALSE(fs::exists(home / "evil.txt"));
}

// Entry names that Windows cannot hold as themselves, through the Windows unpacker: each archive
// is refused, and nothing of it lands.
TEST_F(WineCli, FetchRefusesNamesWindowsCannotHold) {
    testing::HttpServer server{PALMSHORE_FETCH_TEST_PORT, std::chrono::seconds(500)};
    const struct {
        const char* entry;
        const char* archive;
        const char* refused;
    } rows[] = {
        {"zeta", "zeta.zip", "zeta/src/aux.c"},
        {"eta", "eta.tar.gz", "eta/name."},
        {"theta", "theta.tar.gz", "theta/main.cpp"},
    };
    for (const auto& row : rows) server.serve_file(std::string("/") + row.archive, windows_fetch_fixtures / row.archive);
    options.working_folder = dir.path();
    options.timeout = std::chrono::seconds(180);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.entry);
        auto fetched = run_under_wine(windows_fetch_launcher, {"--home", "home", "fetch", row.entry}, options);
        EXPECT_EQ(fetched.status, 1) << fetched.err;
        EXPECT_NE(fetched.err.find(fmt::format("Cannot unpack: {} would be written outside the target folder",
                                               row.refused)),
                  std::string::npos)
            << fetched.err;
        EXPECT_FALSE(fs::exists(dir / "home" / "toolchain" / "deps" / row.entry));
    }
}

// Past the 260 characters at which plain Windows paths and the MinGW runtime's folder listing
// stop: a data folder deep in a redirected profile, a disc extracted below it.
TEST_F(WineCli, ALongHomeWorksLikeAShortOne) {
    testing::HttpServer server{PALMSHORE_FETCH_TEST_PORT, std::chrono::seconds(300)};
    for (const char* file : {"alpha.zip", "beta.tar.gz"})
        server.serve_file(std::string("/") + file, windows_fetch_fixtures / file);
    fs::path home = dir.path();
    for (char letter = 'a'; letter < 'g'; ++letter) home /= std::string(45, letter);
    ASSERT_GT(home.string().size(), 280u);
    options.timeout = std::chrono::seconds(180);

    // A zip archive and a tar one: the launcher writes the first itself, the archive library the other.
    for (const char* expected : {"", "alpha          already installed\nbeta           already installed\n"}) {
        auto fetched =
            run_under_wine(windows_fetch_launcher, {"--home", home.string(), "fetch", "alpha", "beta"}, options);
        ASSERT_EQ(fetched.status, 0) << fetched.err;
        if (*expected) {
            EXPECT_EQ(without_carriage_returns(fetched.out), expected);
        }
    }
    EXPECT_EQ(testing::read_text(home / "toolchain" / "alpha" / "bin" / "tool.txt"), "alpha tool\n");
    EXPECT_EQ(testing::read_text(home / "toolchain" / "deps" / "beta" / "beta-src" / "include" / "beta.h"),
              "#define BETA 1\n");
    for (const fs::path& folder : {home / "toolchain", home / "toolchain" / "deps"})
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().find('.'), std::string::npos)
                << entry.path() << ": nothing staged or set aside is left";

    const fs::path iso = testing::known_wii_iso();
    ProgramRun windows_run = run_under_wine(windows_launcher, {"extract", iso.string(), (home / "disc").string()}, options);
    ASSERT_EQ(windows_run.status, 0) << windows_run.err;
    options.working_folder = dir.path();
    ProgramRun linux_run = testing::run_launcher({"extract", iso.string(), "disc-linux"}, options);
    ASSERT_EQ(linux_run.status, 0) << linux_run.err;
    EXPECT_EQ(testing::tree_digest(home / "disc"), testing::tree_digest(dir / "disc-linux"));
}

}  // namespace
}  // namespace palmshore
