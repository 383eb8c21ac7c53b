// The source package: fetch-source run by a release build of the launcher against a local server
// that serves a small package, into fresh, stamped, changed and half-updated source folders.
#include "download/source_package.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>

#include "support/http_server.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "util/path_text.h"
#include "util/sha256.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;

using testing::HttpServer;
using testing::ProgramRun;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

const fs::path release_launcher = PALMSHORE_RELEASE_LAUNCHER_EXE;
const fs::path fixture = SOURCE_PACKAGE_FIXTURE;
const std::string package_path = "/base/download/v0.1.0/palmshore-native-source-v0.1.0.zip";

std::string package_digest() {
    std::string bytes = read_text(SOURCE_PACKAGE_ZIP);
    return sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Every file below `folder` (relative path, content); the pin file is listed too.
std::map<std::string, std::string> tree(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(folder).generic_string()] = read_text(entry.path());
    return files;
}

class FetchSource : public ::testing::Test {
protected:
    void SetUp() override { server.serve_file(package_path, SOURCE_PACKAGE_ZIP, "application/zip"); }

    ProgramRun fetch_source(const fs::path& program = release_launcher) {
        return testing::run_program(program, {"fetch-source", "--home", path_text(home)},
                                    {.env = {{"PALMSHORE_RELEASES", server.url("/base")}}});
    }

    std::string done_line() const {
        return fmt::format("Source for version 0.1.0 in {}\n", path_text(home / "source"));
    }

    fs::path archive() const {
        return home / "toolchain" / "_downloads" / fmt::format("source-v0.1.0-{}.archive", package_digest().substr(0, 12));
    }

    // The source folder holds the package and its pin, and nothing of the update is left behind.
    void expect_current() {
        auto expected = tree(fixture);
        expected[".palmshore-pin"] = package_digest();
        EXPECT_EQ(tree(home / "source"), expected);
        EXPECT_FALSE(fs::exists(home / "source.new"));
        EXPECT_FALSE(fs::exists(archive()));
    }

    TempDir dir;
    fs::path home = dir / "home";
    HttpServer server;
};

TEST_F(FetchSource, DownloadsThePackageFromTheReleasesBase) {
    auto run = fetch_source();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Downloading the game's code (version 0.1.0)\u2026\n"
                       "Updating the code folder\u2026\n"
                       "5 files changed.\n" + done_line());
    EXPECT_EQ(run.err, "");
    expect_current();
    auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].path, package_path);

    // Stamped with the current digest: nothing to do, nothing asked, nothing printed on the way.
    server.clear_log();
    auto again = fetch_source();
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, done_line());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FetchSource, RewritesOnlyTheFilesThatDiffer) {
    fs::create_directories(home);
    fs::copy(fixture, home / "source", fs::copy_options::recursive);
    write_text(home / "source" / ".palmshore-pin", std::string(64, '0'));  // an older release's package
    write_text(home / "source" / "runtime" / "src" / "runtime.cpp", "int runtime_version() { return 0; }\n");
    fs::remove(home / "source" / "README.txt");
    write_text(home / "source" / "projects" / "lagoon" / "stale.txt", "gone in this release");
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    for (const auto& entry : fs::recursive_directory_iterator(home / "source"))
        if (entry.is_regular_file()) fs::last_write_time(entry.path(), old_time);

    auto run = fetch_source();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\n3 files changed.\n"), std::string::npos) << run.out;
    expect_current();
    for (const char* kept : {"runtime/CMakeLists.txt", "projects/lagoon/manifest.yml", "translator/src/Translator.Cli/Program.cs"}) {
        SCOPED_TRACE(kept);
        EXPECT_EQ(fs::last_write_time(home / "source" / kept), old_time);
    }
}

// An update that stopped after the old pin was removed: the folder is out of date, so the next
// run updates again, from the verified archive that is still there and without the network.
TEST_F(FetchSource, InterruptedUpdateIsDoneAgain) {
    fs::create_directories(home);
    fs::copy(fixture, home / "source", fs::copy_options::recursive);
    write_text(home / "source.new" / "half.txt", "left by the interrupted run");
    fs::create_directories(archive().parent_path());
    fs::copy_file(SOURCE_PACKAGE_ZIP, archive());
    server.remove(package_path);

    auto run = fetch_source();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Downloading the game's code (version 0.1.0)\u2026\n"
                       "Updating the code folder\u2026\n"
                       "0 files changed.\n" + done_line());
    expect_current();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FetchSource, DevelopmentBuildRefuses) {
    auto run = fetch_source(testing::launcher_path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "error: This is a development build: it builds from a checkout, not from a release.\n");
    EXPECT_FALSE(fs::exists(home / "source"));
}

}  // namespace
}  // namespace palmshore
