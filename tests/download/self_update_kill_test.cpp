// A launcher killed at any moment of `update` (a power cut, the task manager, a full disk's
// signal) must leave its path holding a whole launcher, old or new, byte for byte, that starts.
// The served launcher is the real program with bytes added at its end, so that either one can be
// run with --help afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <iostream>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "release_fixture.h"

extern char** environ;

namespace palmshore {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_text;
using testing::write_text;

class KilledUpdate : public testing::ReleaseFixture {
protected:
    void SetUp() override {
        ReleaseFixture::SetUp();
        served = original + "\nthe next release\n";
        publish();
    }

    // A fresh copy of the old launcher and nothing beside it.
    void reset_launcher() {
        fs::remove_all(bin);
        fs::create_directories(bin);
        fs::copy_file(launcher_to_copy(), launcher);
    }

    // The launcher's path holds the old or the new program whole, and it starts. Gives which.
    bool expect_whole_launcher() {
        const std::string now = read_text(launcher);
        const bool is_new = now == served;
        EXPECT_TRUE(is_new || now == original) << "the launcher's path holds " << now.size() << " other bytes";
        auto help = testing::run_program(launcher, {"--help"});
        EXPECT_EQ(help.status, 0) << help.err;
        return is_new;
    }
};

// The file size limit ends the process with its signal while the new launcher is being written
// beside the old one; the next run finishes the update.
TEST_F(KilledUpdate, ByTheFileSizeLimitWhileWriting) {
    // A verified download from an earlier attempt, so that the limit strikes the write, not the download.
    write_text(archive(), served);
    const std::string command = fmt::format("ulimit -f {}; exec \"$0\" \"$@\"", served.size() / 2 / 1024);
    std::vector<std::string> limited = {"-c", command, path_text(launcher)};
    for (const auto& argument : update_arguments()) limited.push_back(argument);
    auto killed = testing::run_program("/bin/bash", limited, options());
    EXPECT_NE(killed.status, 0);
    EXPECT_NE(killed.status, 1) << "the write was expected to end the process: " << killed.err;
    EXPECT_FALSE(expect_whole_launcher());
    EXPECT_TRUE(fs::exists(bin / "PalmshoreLauncher.new.tmp"));

    auto run = update();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(expect_whole_launcher());
    expect_replaced();
}

// Killed right after each step that renames or links: the download's move into place, the old
// launcher's aside name, and the new launcher's move over the old. The probe also shows the order
// that makes the swap durable: the new file flushed before it is moved, the folder after.
TEST_F(KilledUpdate, RightAfterEachRename) {
#if defined(__SANITIZE_ADDRESS__)
    // The file-call probe is preloaded, and AddressSanitizer's runtime must come before any other.
    GTEST_SKIP() << "the file-call probe cannot be preloaded into an AddressSanitizer build";
#endif
    struct Row {
        std::string after;
        bool is_new;
    };
    const Row rows[] = {
        {archive().filename().string(), false},
        {"PalmshoreLauncher.old.exe", false},
        {"PalmshoreLauncher", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.after);
        reset_launcher();
        fs::remove_all(home);
        const fs::path log = dir / "calls.log";
        fs::remove(log);
        auto probed = options();
        probed.env["LD_PRELOAD"] = FILE_CALL_PROBE;
        probed.env["PALMSHORE_PROBE_KILL_AFTER_NAME"] = row.after;
        probed.env["PALMSHORE_PROBE_LOG"] = path_text(log);
        auto killed = testing::run_program(launcher, update_arguments(), probed);
        EXPECT_EQ(killed.status, -1) << "not killed: " << killed.err;
        EXPECT_EQ(expect_whole_launcher(), row.is_new);
        if (row.is_new) {
            const std::string calls = read_text(log);
            const std::string fresh = path_text(bin / "PalmshoreLauncher.new.tmp");
            const auto flushed = calls.find("fsync " + fresh + "\n");
            const auto moved = calls.find(fmt::format("rename {}\t{}\n", fresh, path_text(launcher)));
            ASSERT_NE(flushed, std::string::npos) << calls;
            ASSERT_NE(moved, std::string::npos) << calls;
            EXPECT_LT(flushed, moved);
        }
    }
    // Afterwards a whole update still goes through, and flushes the folder after the move.
    reset_launcher();
    const fs::path log = dir / "calls.log";
    fs::remove(log);
    auto probed = options();
    probed.env["LD_PRELOAD"] = FILE_CALL_PROBE;
    probed.env["PALMSHORE_PROBE_LOG"] = path_text(log);
    auto run = testing::run_program(launcher, update_arguments(), probed);
    EXPECT_EQ(run.status, 0) << run.err;
    expect_replaced();
    const std::string calls = read_text(log);
    const auto moved = calls.find(fmt::format("rename {}\t{}\n", path_text(bin / "PalmshoreLauncher.new.tmp"),
                                              path_text(launcher)));
    ASSERT_NE(moved, std::string::npos) << calls;
    EXPECT_NE(calls.find("fsync " + path_text(bin) + "\n", moved), std::string::npos) << calls;
}

// Starts the launcher's update and kills it after `delay`; gives whether it had already ended.
bool update_killed_after(const fs::path& launcher, const std::vector<std::string>& arguments,
                         const std::string& releases_api, std::chrono::microseconds delay) {
    std::vector<std::string> words{path_text(launcher)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment{"PALMSHORE_RELEASES_API=" + releases_api};
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!std::string_view(*entry).starts_with("PALMSHORE_RELEASES_API=")) environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    if (spawned != 0) return true;
    // The moment is the point of the test: a kill at a chosen instant, not a wait for a state.
    std::this_thread::sleep_for(delay);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return !WIFSIGNALED(status);
}

// Twenty kills at random moments of a whole update, spread over its length as one run takes it
// here; each leaves a whole launcher. The seed is printed so that a failure can be replayed.
TEST_F(KilledUpdate, AtRandomMoments) {
    const auto started = std::chrono::steady_clock::now();
    auto whole = update();
    const auto length = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_TRUE(expect_whole_launcher());

    const unsigned seed = std::random_device{}();
    std::cout << "seed " << seed << ", one whole update takes " << length.count() / 1000 << " ms\n";
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> moment(0, length.count());
    int ended_old = 0, ended_new = 0, finished = 0;
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(fmt::format("run {}, seed {}", run, seed));
        reset_launcher();
        // Half the runs start from nothing, half from what the previous kill left in the home.
        if (run % 2 == 0) fs::remove_all(home);
        const auto delay = std::chrono::microseconds(moment(random));
        if (update_killed_after(launcher, update_arguments(), server.url("/latest"), delay)) ++finished;
        (expect_whole_launcher() ? ended_new : ended_old) += 1;
    }
    std::cout << ended_old << " runs left the old launcher, " << ended_new << " the new one; " << finished
              << " had ended before the kill\n";
}

}  // namespace
}  // namespace palmshore
