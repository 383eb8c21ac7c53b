// The launcher's self-update: a copy of the real launcher runs `update` against a local server
// that publishes a newer release, and must end up as the served file, verified, or unchanged.
#include "download/self_update.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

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

constexpr const char* newest_line = "Version 0.1.0 is the newest one (or the releases could not be read).\n";

std::string digest_of(std::string_view bytes) {
    return sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(ChecksumList, FindsTheLauncherLine) {
    const std::string digest(64, 'a');
    const std::string other(64, 'b');
    struct Case {
        std::string list;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        {digest + "  PalmshoreLauncher.exe\n", digest},
        {digest + "  *PalmshoreLauncher.exe\n", digest},
        {digest + " **PalmshoreLauncher.exe trailing words\n", digest},
        {upper(std::string(64, 'c')) + "\tPalmshoreLauncher.exe\r\n", std::string(64, 'c')},
        {other + "  PalmshoreLauncher.exe.sig\n" + other + "  bin/PalmshoreLauncher.exe\n" + digest +
             "  PalmshoreLauncher.exe",
         digest},
        {digest + "  PalmshoreLauncher.exe\n" + other + "  PalmshoreLauncher.exe\n", digest},
        {std::string(63, 'a') + "  PalmshoreLauncher.exe\n", std::nullopt},
        {std::string(65, 'a') + "  PalmshoreLauncher.exe\n", std::nullopt},
        {std::string(64, 'g') + "  PalmshoreLauncher.exe\n", std::nullopt},
        {"PalmshoreLauncher.exe  " + digest + "\n", std::nullopt},
        {digest + "\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.list);
        EXPECT_EQ(listed_sha256(row.list, "PalmshoreLauncher.exe"), row.found);
    }
}

TEST(SetAsidePath, KeepsTheExecutablesOwnStem) {
    struct Case {
        fs::path executable;
        fs::path old;
    };
    const Case cases[] = {
        {"/apps/PalmshoreLauncher.exe", "/apps/PalmshoreLauncher.old.exe"},
        {"/apps/PalmshoreLauncher", "/apps/PalmshoreLauncher.old.exe"},
        {"/apps/My Launcher.v2.exe", "/apps/My Launcher.v2.old.exe"},
        {"/apps/", "/apps/PalmshoreLauncher.old.exe"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.executable.string());
        EXPECT_EQ(old_exe_path(row.executable), row.old);
        EXPECT_EQ(old_exe_paths(row.executable).front(), row.old);
    }
    // When an older copy still runs under the first name, the next free one is taken.
    EXPECT_EQ(old_exe_paths("/apps/My Launcher.v2.exe").at(1), fs::path("/apps/My Launcher.v2.old-2.exe"));
}

// A copy of the built launcher in its own folder, a home, and a server that publishes release
// v0.2.0 whose launcher is a small script (so that the test can run what was installed).
class SelfUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(bin);
        fs::copy_file(testing::launcher_path(), launcher);
        original = read_text(launcher);
        server.serve("/files/PalmshoreLauncher.exe", served);
        publish("v0.2.0", fmt::format("{}  *PalmshoreLauncher.exe\n", digest_of(served)));
    }

    void publish(const std::string& tag, const std::string& list, bool with_launcher = true, bool with_list = true) {
        std::vector<std::string> assets;
        if (with_launcher)
            assets.push_back(fmt::format(R"({{"name":"PalmshoreLauncher.exe","browser_download_url":"{}","size":{}}})",
                                         server.url("/files/PalmshoreLauncher.exe"), served.size()));
        if (with_list)
            assets.push_back(fmt::format(R"({{"name":"SHA256SUMS.txt","browser_download_url":"{}","size":{}}})",
                                         server.url("/files/SHA256SUMS.txt"), list.size()));
        server.serve("/latest", fmt::format(R"({{"tag_name":"{}","body":null,"assets":[{}]}})", tag,
                                            fmt::join(assets, ",")));
        server.serve("/files/SHA256SUMS.txt", list);
    }

    std::vector<std::string> update_arguments() const { return {"update", "--home", path_text(home)}; }
    testing::ProgramOptions options() const { return {.env = {{"PALMSHORE_RELEASES_API", server.url("/latest")}}}; }

    ProgramRun update() { return testing::run_program(launcher, update_arguments(), options()); }

    std::string updated_line() const { return fmt::format("Updated to 0.2.0: {}\n", path_text(launcher)); }

    fs::path archive() const {
        return home / "toolchain" / "_downloads" / fmt::format("launcher-v0.2.0-{}.archive", digest_of(served).substr(0, 12));
    }

    std::vector<fs::path> downloads_content() const {
        std::vector<fs::path> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(home / "toolchain" / "_downloads", error))
            names.push_back(entry.path().filename());
        return names;
    }

    // The launcher still answers as itself, and nothing was set aside.
    void expect_untouched() {
        EXPECT_EQ(digest_of(read_text(launcher)), digest_of(original));
        EXPECT_FALSE(fs::exists(old_exe_path(launcher)));
    }

    // The installed file is the served one, runs, and the old launcher waits beside it.
    void expect_replaced() {
        EXPECT_EQ(digest_of(read_text(launcher)), digest_of(served));
        EXPECT_EQ(testing::run_program(launcher, {}).out, "new launcher\n");
        EXPECT_EQ(digest_of(read_text(old_exe_path(launcher))), digest_of(original));
        EXPECT_EQ(downloads_content(), std::vector<fs::path>{});
    }

    TempDir dir;
    fs::path bin = dir / "bin";
    fs::path launcher = bin / "PalmshoreLauncher";
    fs::path home = dir / "home";
    std::string original;
    std::string served = "#!/bin/sh\necho new launcher\n";
    HttpServer server;
};

TEST_F(SelfUpdate, ReplacesTheLauncherWithTheVerifiedRelease) {
    auto run = update();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, updated_line());
    EXPECT_EQ(run.err, "");  // no progress output
    expect_replaced();
    auto fetched = server.requests_for("/files/PalmshoreLauncher.exe");
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0].user_agent, "PalmshoreLauncher/0.1.0");
}

TEST_F(SelfUpdate, UpperCaseDigestIsAccepted) {
    publish("v0.2.0", fmt::format("{}  PalmshoreLauncher.exe\r\n", upper(digest_of(served))));
    auto run = update();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, updated_line());
    expect_replaced();
}

TEST_F(SelfUpdate, NoNewerReleaseChangesNothing) {
    publish("v0.1.0", fmt::format("{}  PalmshoreLauncher.exe\n", digest_of(served)));
    auto run = update();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, newest_line);
    expect_untouched();
    EXPECT_FALSE(fs::exists(home));
    EXPECT_TRUE(server.requests_for("/files/PalmshoreLauncher.exe").empty());
}

TEST_F(SelfUpdate, UnreadableReleaseChangesNothing) {
    const std::string answers[] = {
        R"({"tag_name":"v0.2.0","assets":[{"name":"PalmshoreLauncher.exe","size":28}]})",
        R"({"tag_name":"v0.2.0","assets":"PalmshoreLauncher.exe"})",
        R"({"tag_name":"v0.2.0","body":")" + std::string(0xA00000, 'x') + "\"}",
    };
    for (const std::string& answer : answers) {
        SCOPED_TRACE(answer.substr(0, 80));
        server.serve("/latest", answer);
        auto run = update();
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, newest_line);
        expect_untouched();
        EXPECT_FALSE(fs::exists(home));
    }
}

// Each bad release fails with its message, downloads nothing and leaves the launcher as it was;
// once the release is put right, the next run updates.
TEST_F(SelfUpdate, BadReleasesFailAndTheNextRunSucceeds) {
    const std::string digest = digest_of(served);
    struct Case {
        std::string name;
        std::string tag;
        std::string list;
        bool with_launcher = true;
        bool with_list = true;
        std::string error;
    };
    const Case cases[] = {
        {"launcher not listed", "v0.2.0",
         fmt::format("{0}  PalmshoreLauncher.exe.sig\n{0}  bin/PalmshoreLauncher.exe\n{1}  PalmshoreLauncher.exe\n",
                     digest, digest.substr(1)),
         true, true, "SHA256SUMS.txt does not list the launcher."},
        {"no launcher asset", "v0.2.0", digest + "  PalmshoreLauncher.exe\n", false, true,
         "This release has no launcher to download."},
        {"no checksum list", "v0.2.0", digest + "  PalmshoreLauncher.exe\n", true, false,
         "This release has no SHA256SUMS.txt."},
        {"tag that names a folder", "v0.2.0/../../../escape", digest + "  PalmshoreLauncher.exe\n", true, true,
         "The release tag v0.2.0/../../../escape is not a version the launcher can use."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        publish(row.tag, row.list, row.with_launcher, row.with_list);
        auto run = update();
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, fmt::format("error: {}\n", row.error));
        expect_untouched();
        EXPECT_EQ(downloads_content(), std::vector<fs::path>{});
    }
    EXPECT_TRUE(server.requests_for("/files/PalmshoreLauncher.exe").empty());

    publish("v0.2.0", digest + "  PalmshoreLauncher.exe\n");
    server.remove("/files/SHA256SUMS.txt");
    auto unlisted = update();
    EXPECT_EQ(unlisted.err, fmt::format("error: HTTP 404 from {}\n", server.url("/files/SHA256SUMS.txt")));
    expect_untouched();

    publish("v0.2.0", digest + "  PalmshoreLauncher.exe\n");
    auto run = update();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, updated_line());
    expect_replaced();
}

// The copy into place fails (here: the file size limit stops it half way); the old launcher must
// be back at its path, and the verified download is kept and used by the next run.
TEST_F(SelfUpdate, FailedCopyPutsTheOldLauncherBack) {
    served = "#!/bin/sh\necho new launcher\nexit 0\n" + std::string(3 << 20, '#') + "\n";
    server.serve("/files/PalmshoreLauncher.exe", served);
    publish("v0.2.0", fmt::format("{}  PalmshoreLauncher.exe\n", digest_of(served)));
    // A verified download left by an earlier attempt: the limit below would stop a new download.
    write_text(archive(), served);

    std::vector<std::string> limited = {"-c", "ulimit -f 1024; trap '' XFSZ; exec \"$0\" \"$@\"", path_text(launcher)};
    for (const auto& argument : update_arguments()) limited.push_back(argument);
    auto failed = testing::run_program("/bin/bash", limited, options());
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.err.starts_with("error: Cannot replace the launcher: ")) << failed.err;
    EXPECT_GT(failed.err.size(), std::string_view("error: Cannot replace the launcher: \n").size());
    expect_untouched();
    EXPECT_EQ(digest_of(read_text(archive())), digest_of(served));

    auto run = update();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, updated_line());
    expect_replaced();
    EXPECT_TRUE(server.requests_for("/files/PalmshoreLauncher.exe").empty());
}

// The window's start deletes what an earlier update set aside beside this executable, and only that.
TEST(SetAsideFile, WindowStartRemovesIt) {
    TempDir dir;
    const fs::path launcher = dir / "MyLauncher";
    fs::copy_file(testing::launcher_path(), launcher);
    write_text(dir / "MyLauncher.old.exe", "old");
    write_text(dir / "MyLauncher.old-3.exe", "set aside while an older one still ran");
    write_text(dir / "PalmshoreLauncher.old.exe", "someone else's");
    testing::ProgramOptions headless{.env = {{"DISPLAY", std::nullopt},
                                             {"WAYLAND_DISPLAY", std::nullopt},
                                             {"LOCALAPPDATA", path_text(dir / "appdata")}},
                                     .timeout = std::chrono::seconds(30)};
    testing::run_program(launcher, {}, headless);
    EXPECT_FALSE(fs::exists(dir / "MyLauncher.old.exe"));
    EXPECT_FALSE(fs::exists(dir / "MyLauncher.old-3.exe"));
    EXPECT_TRUE(fs::exists(dir / "PalmshoreLauncher.old.exe"));

    // A console command is not the window: it leaves the file alone.
    write_text(dir / "MyLauncher.old.exe", "old");
    testing::run_program(launcher, {"help"}, headless);
    EXPECT_TRUE(fs::exists(dir / "MyLauncher.old.exe"));
}

}  // namespace
}  // namespace palmshore
