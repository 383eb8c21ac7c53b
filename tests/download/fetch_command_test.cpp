// The fetch command, run as a user runs it: a launcher whose compiled-in manifest points at this
// test's HTTP server, a fresh home, and the server's log as the witness of what was requested.
#include <gtest/gtest.h>

#include <thread>

#include <fmt/format.h>

#include "download/unpack.h"
#include "manifest/manifest.h"
#include "support/http_server.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "util/format_size.h"
#include "util/sha256.h"

namespace palmshore {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;

// Holds the archives and toolchain.toml that SetUp serves and parses; the file names match those
// the fixture builder writes.
const fs::path fixtures = PALMSHORE_FETCH_FIXTURES;
// Compared whole against stderr, with stdout expected empty, so any change to the launcher's
// wording breaks TakesTheBuildLockEvenWhenEverythingIsInstalled.
constexpr const char* lock_message =
    "error: Another Palmshore Native launcher is already building in this folder. Close it or wait for it to "
    "finish.\n";

// Each test gets its own temporary folder and home, so installs, downloads and locks from one test
// never reach another.
class Fetch : public ::testing::Test {
protected:
    // The addresses are compiled into the launcher, so every test takes its turn on that port.
    testing::HttpServer server{PALMSHORE_FETCH_TEST_PORT, std::chrono::seconds(300)};
    testing::TempDir dir;
    Home home{dir / "home", false};
    // Parsed from the same manifest the launcher was built with, so sizes and digests read here
    // are the ones the launcher checks against.
    std::vector<Entry> entries;

    // gamma is served only under /mirror-b/, so its main address and first mirror answer 404
    // unless a test serves them itself.
    void SetUp() override {
        auto parsed = parse_manifest(testing::read_text(fixtures / "toolchain.toml"));
        ASSERT_TRUE(parsed) << parsed.error();
        entries = *parsed;
        server.serve_file("/alpha.zip", fixtures / "alpha.zip");
        server.serve_file("/beta.tar.gz", fixtures / "beta.tar.gz");
        server.serve_file("/mirror-b/gamma.tar.bz2", fixtures / "gamma.tar.bz2");
        server.serve_file("/delta.zip", fixtures / "delta.zip");
        server.serve_file("/epsilon.tar.gz", fixtures / "epsilon.tar.gz");
    }

    // Callers pass only names present in the fixture manifest: the find_if result is dereferenced
    // without a check against end.
    const Entry& entry(std::string_view name) const {
        return *std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; });
    }

    // Runs the launcher as "--home <home> fetch <names...>"; a null in means the fixture's home,
    // and kill_when is handed to run_program unchanged.
    ProgramRun fetch(const std::vector<std::string>& names, std::chrono::seconds timeout = std::chrono::seconds(120),
                     const Home* in = nullptr, std::function<bool()> kill_when = {}) {
        std::vector<std::string> arguments{"--home", (in ? in : &home)->path.string(), "fetch"};
        arguments.insert(arguments.end(), names.begin(), names.end());
        testing::ProgramOptions options;
        // Points LOCALAPPDATA into the temporary folder rather than the real user's.
        options.env["LOCALAPPDATA"] = (dir / "base").string();
        options.timeout = timeout;
        options.kill_when = std::move(kill_when);
        return testing::run_program(PALMSHORE_TEST_MANIFEST_LAUNCHER, arguments, options);
    }

    // Where archives and .part files are kept while a fetch runs.
    fs::path downloads() const { return home.path / "toolchain" / "_downloads"; }
};

TEST_F(Fetch, UnpacksNamedEntriesThenFindsThemInstalled) {
    // Names are given out of manifest order on purpose; the checks below expect manifest order.
    auto first = fetch({"gamma", "alpha", "beta"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "");
    // Manifest order, whatever the order of the names.
    auto alpha_line = first.err.find("\ralpha          verified and unpacked in ");
    auto beta_line = first.err.find("\rbeta           verified and unpacked in ");
    auto gamma_line = first.err.find("\rgamma          verified and unpacked in ");
    ASSERT_NE(alpha_line, std::string::npos) << first.err;
    ASSERT_NE(beta_line, std::string::npos) << first.err;
    ASSERT_NE(gamma_line, std::string::npos) << first.err;
    EXPECT_LT(alpha_line, beta_line);
    EXPECT_LT(beta_line, gamma_line);
    // The finished line ends with the seconds taken, then an arrow to the target folder.
    EXPECT_NE(first.err.find(" s -> " + (home.path / "toolchain" / "alpha").string() + "\n"), std::string::npos);
    // alpha is pinned with a size in the manifest, so its progress line can show "<total> /
    // <total>" when the body is complete.
    const std::string alpha_size = format_size(*entry("alpha").size);
    EXPECT_NE(first.err.find("\ralpha          " + alpha_size + " / " + alpha_size + "   "), std::string::npos)
        << first.err;

    // alpha is a stripped tool, so alpha-1.0/ disappears; beta is an unstripped dependency, so
    // beta-src/ stays under deps/beta.
    EXPECT_EQ(testing::read_text(home.path / "toolchain" / "alpha" / "bin" / "tool.txt"), "alpha tool\n");
    EXPECT_EQ(testing::read_text(home.path / "toolchain" / "deps" / "beta" / "beta-src" / "include" / "beta.h"),
              "#define BETA 1\n");
    EXPECT_EQ(testing::read_text(home.path / "toolchain" / "deps" / "gamma" / "gamma.txt"), "gamma\n");
    EXPECT_TRUE(fs::is_empty(downloads()));  // archives are deleted once unpacked

    // gamma's address and first mirror are missing; the second mirror has it.
    EXPECT_EQ(server.requests_for("/gamma.tar.bz2").size(), 1u);
    // Each fallback address is tried once, in manifest order, before the one that works.
    EXPECT_EQ(server.requests_for("/mirror-a/gamma.tar.bz2").size(), 1u);
    EXPECT_EQ(server.requests_for("/mirror-b/gamma.tar.bz2").size(), 1u);
    for (const auto& request : server.requests()) EXPECT_EQ(request.user_agent, "PalmshoreLauncher/0.1.0");

    // Cleared so the second run's request count starts from zero.
    server.clear_log();
    auto again = fetch({"alpha", "beta", "gamma"});
    ASSERT_EQ(again.status, 0) << again.err;
    // Already-installed entries are reported on stdout, while the first run wrote only to stderr.
    EXPECT_EQ(again.out,
              "alpha          already installed\n"
              "beta           already installed\n"
              "gamma          already installed\n");
    // No request at all: deciding that an entry is installed needs only the files in the home.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Fetch, NamesThatMatchNoEntry) {
    auto none = fetch({"nope", "zilch"});
    EXPECT_EQ(none.status, 1);
    // Exit status 1 when no name matches, with every unknown name listed, comma-separated.
    EXPECT_EQ(none.err, "error: No manifest entry named nope, zilch\n");

    // One unknown name beside a known one does not stop the run: alpha is installed and the run
    // exits 0.
    auto some = fetch({"alpha", "nope"});
    ASSERT_EQ(some.status, 0) << some.err;
    EXPECT_TRUE(is_up_to_date(home.path / "toolchain" / "alpha", entry("alpha").sha256));
    EXPECT_FALSE(fs::exists(home.path / "toolchain" / "deps" / "beta"));
}

TEST_F(Fetch, InterruptedDownloadResumesAfterARestart) {
    const std::uint64_t size = *entry("delta").size;
    // The server holds the body at half its length, so the .part file can never grow beyond size /
    // 2.
    server.set_fault("/delta.zip", {.stall_at = size / 2});
    // The first launcher is killed once it has kept part of the body, which stalls half way.
    const fs::path part = downloads() / fmt::format("delta-{}.archive.part", entry("delta").sha256.substr(0, 12));
    auto killed = fetch({"delta"}, std::chrono::seconds(120), nullptr, [&] {
        std::error_code error;
        // file_size with an error_code returns the largest uintmax_t on failure, which is > 0, so
        // the !error check keeps a missing file from counting.
        return fs::file_size(part, error) > 0 && !error;
    });
    // The test expects -1 for a run that was killed rather than one that exited.
    EXPECT_EQ(killed.status, -1);
    ASSERT_TRUE(fs::exists(part));
    const std::uint64_t kept = fs::file_size(part);
    EXPECT_GT(kept, 0u);
    EXPECT_LE(kept, size / 2);
    // The fault is cleared before the stall is released, so the restarted launcher's request gets
    // the whole body.
    server.clear_fault("/delta.zip");
    server.release_stalls();

    auto resumed = fetch({"delta"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    auto log = server.requests_for("/delta.zip");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].range, "");
    // The restart asks only for the bytes it did not keep: with kept = 1000 the header is
    // "bytes=1000-".
    EXPECT_EQ(log[1].range, fmt::format("bytes={}-", kept));
    EXPECT_NE(resumed.err.find("delta          resuming at " + format_size(kept) + "\n"), std::string::npos)
        << resumed.err;
    // 4u << 20 is 4 MiB, the size of the noise file packed into delta.zip.
    EXPECT_EQ(fs::file_size(home.path / "toolchain" / "delta" / "delta.bin"), 4u << 20);
    EXPECT_FALSE(fs::exists(part));
}

TEST_F(Fetch, FourFailingPassesOverTwoMirrorsListTwelveAttempts) {
    const std::uint64_t size = *entry("gamma").size;
    const std::uint64_t cut = size / 2;
    // gamma is served at its main address for this test, but that body is cut off half way.
    server.serve_file("/gamma.tar.bz2", fixtures / "gamma.tar.bz2");
    server.set_fault("/gamma.tar.bz2", {.cut_at = cut});
    server.set_fault("/mirror-b/gamma.tar.bz2", {.ignore_range = true, .wrong_byte_at = 10});
    std::string corrupt = testing::read_text(fixtures / "gamma.tar.bz2");
    // The expected error quotes this digest, so the test relies on the fault changing byte 10 in
    // exactly this way.
    corrupt[10] ^= 0x5A;
    Sha256 hash;
    hash.update(std::span<const char>(corrupt.data(), corrupt.size()));
    const std::string corrupt_digest = hash.finish_hex();

    auto failed = fetch({"gamma"});
    EXPECT_EQ(failed.status, 1);
    // Each pass: a short body, a missing file, and a server that ignores the range and sends a
    // corrupt whole (so the next pass starts from zero again).
    std::string expected =
        "error: Could not download gamma after 4 attempts. Check the internet connection and try again.";
    // Four passes over three addresses give the twelve attempts in the test's name, each reported
    // on its own line in order.
    for (int pass = 0; pass < 4; ++pass) {
        expected += fmt::format("\n{}: connection closed at {} of {} bytes", server.url("/gamma.tar.bz2"), cut, size);
        expected += fmt::format("\n{}: HTTP 404", server.url("/mirror-a/gamma.tar.bz2"));
        expected += fmt::format("\n{}: gamma: SHA-256 mismatch (got {})", server.url("/mirror-b/gamma.tar.bz2"),
                                corrupt_digest);
    }
    expected += "\n";
    // stderr may hold progress lines first, so only the text from the first "error: " onward is
    // compared.
    ASSERT_NE(failed.err.find("error: "), std::string::npos) << failed.err;
    EXPECT_EQ(failed.err.substr(failed.err.find("error: ")), expected);
    auto log = server.requests_for("/gamma.tar.bz2");
    ASSERT_EQ(log.size(), 4u);
    // Only the first request is checked for no range: the corrupt whole body from mirror-b sends
    // later passes back to the start.
    EXPECT_EQ(log[0].range, "");
    // A failed download leaves no target folder behind.
    EXPECT_FALSE(fs::exists(home.path / "toolchain" / "deps" / "gamma"));

    // The same home fetches it as soon as the server behaves.
    server.clear_fault("/gamma.tar.bz2");
    // Nothing left by the failed run stops the next one from succeeding.
    auto fixed = fetch({"gamma"});
    ASSERT_EQ(fixed.status, 0) << fixed.err;
    EXPECT_TRUE(is_up_to_date(home.path / "toolchain" / "deps" / "gamma", entry("gamma").sha256));
}

TEST_F(Fetch, TakesTheBuildLockEvenWhenEverythingIsInstalled) {
    // alpha is installed before the lock test, so the second run below has nothing to download.
    ASSERT_EQ(fetch({"alpha"}).status, 0);
    // Stalling delta at 1 MiB keeps the first launcher running, and holding the lock, until the
    // stall is released.
    server.set_fault("/delta.zip", {.stall_at = 1 << 20});
    // Written by the thread and read only after join.
    ProgramRun holder;
    std::thread first([&] { holder = fetch({"delta"}); });
    // Waits until the server has seen delta's request, so the first launcher is already
    // downloading before the second one starts.
    ASSERT_TRUE(server.wait_for_requests("/delta.zip", 1, std::chrono::seconds(60)));

    // alpha is already installed, yet the run is refused, so the lock is taken before anything is
    // checked as installed.
    auto second = fetch({"alpha"});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, lock_message);

    // Another home is not affected.
    Home other{dir / "other", false};
    // The lock belongs to one home: a second home fetches at the same time.
    auto elsewhere = fetch({"alpha"}, std::chrono::seconds(120), &other);
    EXPECT_EQ(elsewhere.status, 0) << elsewhere.err;

    // The stall is released before join; without it, the first launcher stays stalled and join
    // blocks.
    server.release_stalls();
    first.join();
    EXPECT_EQ(holder.status, 0) << holder.err;
    // Released with the first launcher's end.
    auto after = fetch({"alpha"});
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(after.out, "alpha          already installed\n");
}

TEST_F(Fetch, ArchiveAlreadyInTheDownloadsFolderIsUsed) {
    fs::create_directories(downloads());
    // A finished archive has the same name as the .part file but without ".part".
    const fs::path archive = downloads() / fmt::format("alpha-{}.archive", entry("alpha").sha256.substr(0, 12));
    fs::copy_file(fixtures / "alpha.zip", archive);
    auto run = fetch({"alpha"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(server.requests().empty());
    // A progress line contains " / ", so its absence shows nothing was downloaded.
    EXPECT_EQ(run.err.find(" / "), std::string::npos) << run.err;  // no progress line
    EXPECT_FALSE(fs::exists(archive));

    // A damaged one is deleted and downloaded again.
    fs::remove_all(home.path / "toolchain" / "alpha");
    // The bytes begin like a zip file but cannot match the pinned SHA-256.
    testing::write_text(archive, "PK\x03\x04 not the pinned archive");
    run = fetch({"alpha"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(server.requests_for("/alpha.zip").size(), 1u);
}

TEST_F(Fetch, HostileArchiveIsRefusedAndNothingLeavesTheHome) {
    // Run twice so the second pass checks the same refusal when the verified archive is already in
    // the downloads folder.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        auto refused = fetch({"alpha", "epsilon"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(refused.err.ends_with(
            "error: Cannot unpack: ../../evil.txt would be written outside the target folder\n"))
            << refused.err;
        EXPECT_FALSE(fs::exists(home.path / "toolchain" / "deps" / "epsilon"));
        // Walks the whole temporary folder: neither evil.txt nor the archive's outward symlink may
        // appear anywhere.
        for (auto& item : fs::recursive_directory_iterator(dir.path())) {
            EXPECT_NE(item.path().filename(), "evil.txt") << item.path();
            EXPECT_FALSE(item.is_symlink()) << item.path();
        }
        // Entries before it stay unpacked; the verified archive stays for the next run, which
        // does not download it again.
        EXPECT_TRUE(is_up_to_date(home.path / "toolchain" / "alpha", entry("alpha").sha256));
        // Still one request after both runs, because the kept archive is used again.
        EXPECT_EQ(server.requests_for("/epsilon.tar.gz").size(), 1u);
    }
}

}  // namespace
}  // namespace palmshore
