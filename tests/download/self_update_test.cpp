// The launcher's self-update: a copy of the real launcher runs `update` against a local server
// that publishes a newer release, and must end up as the served file, verified, or unchanged.
#include "download/self_update.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "support/http_server.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "util/file_ops.h"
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
    // The launcher under test: the shipped program, which carries no release key.
    virtual fs::path launcher_to_copy() const { return testing::launcher_path(); }

    void SetUp() override {
        fs::create_directories(bin);
        fs::copy_file(launcher_to_copy(), launcher);
        original = read_text(launcher);
        server.serve("/files/PalmshoreLauncher.exe", served);
        publish("v0.2.0", fmt::format("{}  *PalmshoreLauncher.exe\n", digest_of(served)));
    }

    void publish(const std::string& tag, const std::string& list, bool with_launcher = true, bool with_list = true,
                 std::optional<std::string> signature = std::nullopt) {
        std::vector<std::string> assets;
        if (with_launcher)
            assets.push_back(fmt::format(R"({{"name":"PalmshoreLauncher.exe","browser_download_url":"{}","size":{}}})",
                                         server.url("/files/PalmshoreLauncher.exe"), served.size()));
        if (with_list)
            assets.push_back(fmt::format(R"({{"name":"SHA256SUMS.txt","browser_download_url":"{}","size":{}}})",
                                         server.url("/files/SHA256SUMS.txt"), list.size()));
        if (signature) {
            assets.push_back(fmt::format(R"({{"name":"SHA256SUMS.txt.minisig","browser_download_url":"{}","size":{}}})",
                                         server.url("/files/SHA256SUMS.txt.minisig"), signature->size()));
            server.serve("/files/SHA256SUMS.txt.minisig", *signature);
        }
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

// A release whose addresses are plain http on another computer is refused before anything is
// asked of it (192.0.2.1 is reserved for documentation: asking it would hang until the time limit).
TEST_F(SelfUpdate, PlainHttpAssetAddressIsRefusedBeforeAnyRequest) {
    const std::string away = "http://192.0.2.1/files/PalmshoreLauncher.exe";
    server.serve("/latest", fmt::format(R"({{"tag_name":"v0.2.0","assets":[
        {{"name":"PalmshoreLauncher.exe","browser_download_url":"{}","size":{}}},
        {{"name":"SHA256SUMS.txt","browser_download_url":"{}","size":100}}]}})",
                                        away, served.size(), server.url("/files/SHA256SUMS.txt")));
    server.clear_log();
    auto run = update();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, fmt::format("error: {} is not an https address; the launcher fetches over plain http only "
                                   "from this computer.\n", away));
    expect_untouched();
    ASSERT_EQ(server.requests().size(), 1u);  // the release service's answer only
    EXPECT_EQ(server.requests()[0].path, "/latest");

    // The release service's address itself follows the same rule: nothing is asked, nothing is newer.
    auto refused_service = testing::run_program(
        launcher, update_arguments(), {.env = {{"PALMSHORE_RELEASES_API", "http://192.0.2.1/latest"}}});
    EXPECT_EQ(refused_service.status, 0) << refused_service.err;
    EXPECT_EQ(refused_service.out, newest_line);
    expect_untouched();
}

// A launcher asset that never ends is cut at the release's size: that attempt fails, its partial
// file is thrown away, and the next attempt starts from nothing and gets the real file.
TEST_F(SelfUpdate, EndlessLauncherIsCutAtTheReleasesSize) {
    server.set_fault("/files/PalmshoreLauncher.exe", {.endless = true, .times = 1});
    auto run = update();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, updated_line());
    expect_replaced();
    auto fetched = server.requests_for("/files/PalmshoreLauncher.exe");
    ASSERT_EQ(fetched.size(), 2u);
    EXPECT_EQ(fetched[1].range, "");
}

// The launcher built with a release key: a release counts only when its SHA256SUMS.txt is signed
// with that key for the release's own version. Signatures are made by minisign itself.
class SignedUpdate : public SelfUpdate {
protected:
    fs::path launcher_to_copy() const override { return PALMSHORE_SIGNED_LAUNCHER_EXE; }

    std::string list() const { return fmt::format("{}  *PalmshoreLauncher.exe\n", digest_of(served)); }

    // minisign's signature of `text` with `secret_key`.
    std::string sign(const std::string& text, const std::string& comment, bool legacy = false,
                     const fs::path& secret_key = PALMSHORE_TEST_RELEASE_KEY) {
        const fs::path file = dir / "signing" / "SHA256SUMS.txt";
        write_text(file, text);
        std::vector<std::string> arguments{"-S", "-s", path_text(secret_key), "-m", path_text(file), "-t", comment};
        if (legacy) arguments.push_back("-l");
        auto signed_run = testing::run_program(PALMSHORE_MINISIGN, arguments);
        EXPECT_EQ(signed_run.status, 0) << signed_run.err;
        return read_text(path_with_suffix(file, ".minisig"));
    }

    // The signature's line `index` with one character changed to another of base64's.
    static std::string with_changed_line(const std::string& signature, int index, std::size_t column) {
        std::size_t start = 0;
        for (int i = 0; i < index; ++i) start = signature.find('\n', start) + 1;
        std::string changed = signature;
        char& c = changed[start + column];
        c = c == 'A' ? 'B' : 'A';
        return changed;
    }
};

TEST_F(SignedUpdate, ListSignedWithTheKeyUpdatesInBothForms) {
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "prehashed");
        fs::remove(launcher);
        fs::remove(old_exe_path(launcher));
        fs::copy_file(launcher_to_copy(), launcher);
        publish("v0.2.0", list(), true, true, sign(list(), "Palmshore Native launcher 0.2.0", legacy));
        auto run = update();
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, updated_line());
        expect_replaced();
    }
}

TEST_F(SignedUpdate, TamperedOrForeignSignaturesLeaveTheLauncherAsItWas) {
    const std::string comment = "Palmshore Native launcher 0.2.0";
    const std::string good = sign(list(), comment);
    const fs::path other_key = dir / "other" / "release.key";
    fs::create_directories(other_key.parent_path());
    auto made = testing::run_program(PALMSHORE_MINISIGN, {"-G", "-W", "-p", path_text(dir / "other" / "release.pub"),
                                                          "-s", path_text(other_key)});
    ASSERT_EQ(made.status, 0) << made.err;

    std::string changed_list = list();
    changed_list[5] = changed_list[5] == 'a' ? 'b' : 'a';
    std::string changed_comment = good;
    changed_comment.replace(changed_comment.find(comment), comment.size(), "Palmshore Native launcher 0.2.1");
    struct Case {
        std::string name;
        std::string list;
        std::optional<std::string> signature;
        std::string error;
    };
    const Case cases[] = {
        {"a byte of the list changed", changed_list, good, "SHA256SUMS.txt does not match its signature."},
        {"a byte of the signature changed", list(), with_changed_line(good, 1, 40),
         "SHA256SUMS.txt does not match its signature."},
        {"the trusted comment changed", list(), changed_comment,
         "The signature's trusted comment was changed after signing."},
        {"signed with another key", list(), sign(list(), comment, false, other_key),
         "This release is not signed with the launcher's key."},
        {"no signature", list(), std::nullopt, "This release is not signed: it has no SHA256SUMS.txt.minisig."},
        {"signed for another version", list(), sign(list(), "Palmshore Native launcher 0.1.9"),
         "The release's signature is for \"Palmshore Native launcher 0.1.9\", not for \"Palmshore Native "
         "launcher 0.2.0\"."},
        {"a signature that is not one", list(), "untrusted comment: hello\n",
         "The release's signature cannot be read: the second line is not the base64 of a minisign signature."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        server.remove("/files/SHA256SUMS.txt.minisig");
        publish("v0.2.0", row.list, true, true, row.signature);
        auto run = update();
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, fmt::format("error: {}\n", row.error));
        expect_untouched();
    }
    EXPECT_TRUE(server.requests_for("/files/PalmshoreLauncher.exe").empty());

    // A signature file far larger than one can be is not read whole.
    publish("v0.2.0", list(), true, true, good + std::string(8192, '\n'));
    auto oversized = update();
    EXPECT_EQ(oversized.err, fmt::format("error: The answer from {} is larger than 4 KiB\n",
                                         server.url("/files/SHA256SUMS.txt.minisig")));
    expect_untouched();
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
