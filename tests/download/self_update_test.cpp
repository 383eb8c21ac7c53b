// The launcher's self-update: a copy of the real launcher runs `update` against a local server
// that publishes a newer release, and must end up as the served file, verified, or unchanged.
#include "download/self_update.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "release_fixture.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;

using testing::linux_asset;
using testing::Published;
using testing::read_text;
using testing::TempDir;
using testing::windows_asset;
using testing::write_text;
using testing::digest_of;

constexpr const char* newest_line = "Version 0.1.0 is the newest one (or the releases could not be read).\n";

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

using SelfUpdate = testing::ReleaseFixture;

TEST_F(SelfUpdate, ReplacesTheLauncherWithTheVerifiedRelease) {
    auto run = update();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, updated_line());
    EXPECT_EQ(run.err, "");  // no progress output
    expect_replaced();
    EXPECT_EQ(testing::run_program(launcher, {}).out, "new launcher\n");
    auto fetched = server.requests_for(fmt::format("/files/{}", linux_asset));
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0].user_agent, "PalmshoreLauncher/0.1.0");
}

TEST_F(SelfUpdate, UpperCaseDigestIsAccepted) {
    publish({.list = fmt::format("{}  {}\r\n", upper(digest_of(served)), linux_asset)});
    auto run = update();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, updated_line());
    expect_replaced();
}

TEST_F(SelfUpdate, NoNewerReleaseChangesNothing) {
    publish({.tag = "v0.1.0"});
    auto run = update();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, newest_line);
    expect_untouched();
    EXPECT_FALSE(fs::exists(home));
    EXPECT_TRUE(server.requests_for(fmt::format("/files/{}", linux_asset)).empty());
}

TEST_F(SelfUpdate, UnreadableReleaseChangesNothing) {
    const std::string answers[] = {
        R"({"tag_name":"v0.2.0","assets":[{"name":"PalmshoreLauncher-linux-x86_64","size":28}]})",
        R"({"tag_name":"v0.2.0","assets":"PalmshoreLauncher-linux-x86_64"})",
        // Past the 1 MiB that a release's JSON may have, and past its 64 levels of nesting.
        R"({"tag_name":"v0.2.0","body":")" + std::string(0x100000, 'x') + "\"}",
        R"({"tag_name":"v0.2.0","assets":[],"x":)" + std::string(65, '[') + std::string(65, ']') + "}",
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
        Published release;
        std::string error;
    };
    const Case cases[] = {
        {"launcher not listed",
         {.list = fmt::format("{0}  {2}.sig\n{0}  bin/{2}\n{1}  {2}\n{0}  PalmshoreLauncher.exe\n", digest,
                              digest.substr(1), linux_asset)},
         "SHA256SUMS.txt does not list the launcher."},
        {"only the Windows launcher", {.launchers = {windows_asset}}, "This release has no launcher for this system."},
        {"no launcher at all", {.launchers = {}}, "This release has no launcher for this system."},
        {"no checksum list", {.with_list = false}, "This release has no SHA256SUMS.txt."},
        {"tag that names a folder", {.tag = "v0.2.0/../../../escape"},
         "The release tag v0.2.0/../../../escape is not a version the launcher can use."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        publish(row.release);
        auto run = update();
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, fmt::format("error: {}\n", row.error));
        expect_untouched();
        EXPECT_EQ(names_in(home / "toolchain" / "_downloads"), std::vector<fs::path>{});
    }
    EXPECT_TRUE(server.requests_for(fmt::format("/files/{}", linux_asset)).empty());
    EXPECT_TRUE(server.requests_for(fmt::format("/files/{}", windows_asset)).empty());

    publish();
    server.remove("/files/SHA256SUMS.txt");
    auto unlisted = update();
    EXPECT_EQ(unlisted.err, fmt::format("error: HTTP 404 from {}\n", server.url("/files/SHA256SUMS.txt")));
    expect_untouched();

    publish();
    auto run = update();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, updated_line());
    expect_replaced();
}

// Served a release with both systems' launchers, Linux takes its own; the Windows one is never asked for.
TEST_F(SelfUpdate, LinuxTakesItsOwnAsset) {
    publish({.launchers = {windows_asset, linux_asset}});
    auto run = update();
    EXPECT_EQ(run.status, 0) << run.err;
    expect_replaced();
    EXPECT_TRUE(server.requests_for(fmt::format("/files/{}", windows_asset)).empty());
}

// Writing the new launcher fails half way (here the file size limit, with its signal ignored):
// the old launcher stays at its path, the file written beside it is removed, the message names
// the step, and the verified download is kept for the next run.
TEST_F(SelfUpdate, FailedWriteLeavesTheOldLauncherAndNamesTheStep) {
    served = "#!/bin/sh\necho new launcher\nexit 0\n" + std::string(3 << 20, '#') + "\n";
    publish();
    // A verified download left by an earlier attempt: the limit below would stop a new download.
    write_text(archive(), served);

    std::vector<std::string> limited = {"-c", "ulimit -f 1024; trap '' XFSZ; exec \"$0\" \"$@\"", path_text(launcher)};
    for (const auto& argument : update_arguments()) limited.push_back(argument);
    auto failed = testing::run_program("/bin/bash", limited, options());
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, fmt::format("error: Cannot replace the launcher: writing {} failed: File too large\n",
                                      path_text(bin / "PalmshoreLauncher.new.tmp")));
    expect_untouched();
    EXPECT_EQ(digest_of(read_text(archive())), digest_of(served));

    auto run = update();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, updated_line());
    expect_replaced();
    EXPECT_TRUE(server.requests_for(fmt::format("/files/{}", linux_asset)).empty());
}

// A folder the launcher cannot write is found out before anything is downloaded. (Here the new
// file's name is taken by a folder: the tests run with rights that no folder mode keeps out.)
TEST_F(SelfUpdate, UnwritableFolderIsFoundOutBeforeTheDownload) {
    fs::create_directories(bin / "PalmshoreLauncher.new.tmp" / "in the way");
    server.clear_log();
    auto run = update();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, fmt::format("error: The launcher's folder {} cannot be written: move the launcher to a folder "
                                   "of your own and update again.\n",
                                   path_text(bin)));
    EXPECT_EQ(digest_of(read_text(launcher)), digest_of(original));
    ASSERT_EQ(server.requests().size(), 1u);  // the release service's answer only
    EXPECT_EQ(server.requests()[0].path, "/latest");
}

// A release whose addresses are plain http on another computer is refused before anything is
// asked of it (192.0.2.1 is reserved for documentation: asking it would hang until the time limit).
TEST_F(SelfUpdate, PlainHttpAssetAddressIsRefusedBeforeAnyRequest) {
    const std::string away = "http://192.0.2.1/files/PalmshoreLauncher-linux-x86_64";
    publish({.launcher_address = away});
    server.clear_log();
    auto run = update();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, fmt::format("error: {} is not an https address; the launcher fetches over plain http only "
                                   "from this computer, and only when the release service is asked there too.\n",
                                   away));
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

// With the release service itself on this computer over plain http, the release may name this
// computer in the client's numeric forms, directly and through a redirect.
TEST_F(SelfUpdate, NumericLoopbackFormsServeALocalReleaseService) {
    const std::string numeric = fmt::format("http://2130706433:{}/files/{}", server.port(), linux_asset);
    server.set_fault("/moved", {.redirect_to = fmt::format("http://0x7f000001:{}/files/{}", server.port(), linux_asset)});
    for (const std::string& address : {numeric, fmt::format("http://127.1:{}/moved", server.port())}) {
        SCOPED_TRACE(address);
        fs::remove_all(bin);
        fs::create_directories(bin);
        fs::copy_file(launcher_to_copy(), launcher);
        publish({.launcher_address = address});
        auto run = update();
        EXPECT_EQ(run.status, 0) << run.err;
        expect_replaced();
    }
}

// A launcher asset that never ends is cut at the release's size: that attempt fails, its partial
// file is thrown away, and the next attempt starts from nothing and gets the real file.
TEST_F(SelfUpdate, EndlessLauncherIsCutAtTheReleasesSize) {
    server.set_fault(fmt::format("/files/{}", linux_asset), {.endless = true, .times = 1});
    auto run = update();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, updated_line());
    expect_replaced();
    auto fetched = server.requests_for(fmt::format("/files/{}", linux_asset));
    ASSERT_EQ(fetched.size(), 2u);
    EXPECT_EQ(fetched[1].range, "");
}

// The release's size is not signed: one that declares 2^63 bytes and sends without end is cut at
// 256 MiB, on every attempt, and the message names the address and the sizes.
TEST_F(SelfUpdate, EndlessBodyDeclaredHugeIsCutAt256MiB) {
    publish({.declared_size = std::uint64_t{1} << 63});
    server.set_fault(fmt::format("/files/{}", linux_asset), {.endless = true});
    std::uintmax_t largest = 0;
    auto watch = [&] {
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(home, error); !error && it != fs::recursive_directory_iterator();
             it.increment(error)) {
            std::error_code size_error;
            if (it->is_regular_file(size_error)) largest = std::max(largest, it->file_size(size_error));
        }
        return false;
    };
    auto options_watched = options();
    options_watched.kill_when = watch;
    options_watched.timeout = std::chrono::seconds(240);
    auto run = testing::run_program(launcher, update_arguments(), options_watched);
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string line = fmt::format("{}: the server sends more than the 268435456 bytes allowed (at least ",
                                         server.url(fmt::format("/files/{}", linux_asset)));
    EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("; the release says 9223372036854775808)"), std::string::npos) << run.err;
    EXPECT_LE(largest, std::uintmax_t{256} << 20);
    EXPECT_GT(largest, 0u);
    expect_untouched();
}

// Only prehashed signatures count; a list signed in the legacy form is refused as such.
TEST_F(SelfUpdate, LegacySignatureIsRefused) {
    const std::string list = default_list({});
    publish({.signature = Published::Signature::given, .given_signature = sign(list, comment_for("v0.2.0"), true)});
    auto run = update();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "error: This release is signed in minisign's legacy form; the launcher accepts only "
                       "prehashed signatures (minisign -S -H).\n");
    expect_untouched();
    EXPECT_TRUE(server.requests_for(fmt::format("/files/{}", linux_asset)).empty());
}

// The signature's line `index` with one character changed to another of base64's.
std::string with_changed_line(const std::string& signature, int index, std::size_t column) {
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) start = signature.find('\n', start) + 1;
    std::string changed = signature;
    char& c = changed[start + column];
    c = c == 'A' ? 'B' : 'A';
    return changed;
}

TEST_F(SelfUpdate, TamperedOrForeignSignaturesLeaveTheLauncherAsItWas) {
    const std::string comment = "Palmshore Native launcher 0.2.0";
    const std::string list = default_list({});
    const std::string good = sign(list, comment);
    const fs::path other_key = dir / "other" / "release.key";
    fs::create_directories(other_key.parent_path());
    auto made = testing::run_program(PALMSHORE_MINISIGN, {"-G", "-W", "-p", path_text(dir / "other" / "release.pub"),
                                                          "-s", path_text(other_key)});
    ASSERT_EQ(made.status, 0) << made.err;

    std::string changed_list = list;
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
        {"a byte of the signature changed", list, with_changed_line(good, 1, 40),
         "SHA256SUMS.txt does not match its signature."},
        {"the trusted comment changed", list, changed_comment,
         "The signature's trusted comment was changed after signing."},
        {"signed with another key", list, sign(list, comment, false, other_key),
         "This release is not signed with the launcher's key."},
        {"no signature", list, std::nullopt, "This release is not signed: it has no SHA256SUMS.txt.minisig."},
        {"signed for another version", list, sign(list, "Palmshore Native launcher 0.1.9"),
         "The release's signature is for \"Palmshore Native launcher 0.1.9\", not for \"Palmshore Native "
         "launcher 0.2.0\"."},
        {"a signature that is not one", list, "untrusted comment: hello\n",
         "The release's signature cannot be read: the second line is not the base64 of a minisign signature."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        publish({.list = row.list,
                 .signature = row.signature ? Published::Signature::given : Published::Signature::none,
                 .given_signature = row.signature.value_or("")});
        auto run = update();
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, fmt::format("error: {}\n", row.error));
        expect_untouched();
    }
    EXPECT_TRUE(server.requests_for(fmt::format("/files/{}", linux_asset)).empty());

    // Files far larger than they can be are not read whole: the signature, the checksum list.
    publish({.signature = Published::Signature::given, .given_signature = good + std::string(8192, '\n')});
    auto oversized = update();
    EXPECT_TRUE(oversized.err.starts_with(fmt::format("error: The answer from {} is larger than 4 KiB (at least ",
                                                      server.url("/files/SHA256SUMS.txt.minisig"))))
        << oversized.err;
    expect_untouched();
    publish({.list = list + std::string(0x100000, '\n')});
    auto long_list = update();
    EXPECT_TRUE(long_list.err.starts_with(fmt::format("error: The answer from {} is larger than 1 MiB (at least ",
                                                      server.url("/files/SHA256SUMS.txt"))))
        << long_list.err;
    expect_untouched();
}

// A build without a release key tells of the newer release but never installs it: nothing of the
// release is asked for, and the launcher stays as it was.
class KeylessUpdate : public testing::ReleaseFixture {
protected:
    fs::path launcher_to_copy() const override { return testing::launcher_path(); }
};

TEST_F(KeylessUpdate, TellsOfTheReleaseButDoesNotInstallIt) {
    auto checked = testing::run_program(launcher, {"check-update"}, options());
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(checked.out, "Version 0.2.0 is available (this is 0.1.0).\n");

    server.clear_log();
    auto run = update();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: This build has no release key, so it does not update itself: download the new "
                       "release from its page.\n");
    expect_untouched();
    EXPECT_FALSE(fs::exists(home));
    ASSERT_EQ(server.requests().size(), 1u);  // the release service's answer only
    EXPECT_EQ(server.requests()[0].path, "/latest");
}

// The window's start deletes what an earlier update set aside beside this executable, and the
// new launcher a killed update was writing, and only those.
TEST(SetAsideFile, WindowStartRemovesIt) {
    TempDir dir;
    const fs::path launcher = dir / "MyLauncher";
    fs::copy_file(testing::launcher_path(), launcher);
    write_text(dir / "MyLauncher.old.exe", "old");
    write_text(dir / "MyLauncher.old-3.exe", "set aside while an older one still ran");
    write_text(dir / "MyLauncher.new.tmp", "half a launcher");
    write_text(dir / "PalmshoreLauncher.old.exe", "someone else's");
    testing::ProgramOptions headless{.env = {{"DISPLAY", std::nullopt},
                                             {"WAYLAND_DISPLAY", std::nullopt},
                                             {"LOCALAPPDATA", path_text(dir / "appdata")}},
                                     .timeout = std::chrono::seconds(30)};
    testing::run_program(launcher, {}, headless);
    EXPECT_FALSE(fs::exists(dir / "MyLauncher.old.exe"));
    EXPECT_FALSE(fs::exists(dir / "MyLauncher.old-3.exe"));
    EXPECT_FALSE(fs::exists(dir / "MyLauncher.new.tmp"));
    EXPECT_TRUE(fs::exists(dir / "PalmshoreLauncher.old.exe"));

    // A console command is not the window: it leaves the file alone.
    write_text(dir / "MyLauncher.old.exe", "old");
    testing::run_program(launcher, {"help"}, headless);
    EXPECT_TRUE(fs::exists(dir / "MyLauncher.old.exe"));
}

}  // namespace
}  // namespace palmshore
