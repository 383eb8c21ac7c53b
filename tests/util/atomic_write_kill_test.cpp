// Kills a process in the middle of write_file_atomic, again and again, and checks that the
// target is always one whole version: never empty, short, or a mixture of two.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "util/file_ops.h"

namespace palmshore {
namespace {

// The version number of a whole version, or 0 for anything torn.
unsigned long whole_version(const std::string& text) {
    auto line_end = text.find('\n');
    if (line_end == std::string::npos || text.rfind("version ", 0) != 0) return 0;
    unsigned long version = std::stoul(text.substr(8, line_end - 8));
    const std::string body = text.substr(line_end + 1);
    if (body != std::string(512 * 1024, static_cast<char>('A' + version % 26))) return 0;
    return version;
}

TEST(WriteFileAtomic, AKilledWriterLeavesTheOldOrTheNewFile) {
    testing::TempDir dir;
    const auto target = dir / "state.json";
    std::string first = "version 26\n" + std::string(512 * 1024, 'A');
    ASSERT_TRUE(write_file_atomic(target, first));

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay_us(0, 30000);
    for (int round = 0; round < 40; ++round) {
        const unsigned long first_version = 1000 * (round + 1);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::string first = std::to_string(first_version);
            ::execl(WRITER_CHILD, WRITER_CHILD, target.c_str(), first.c_str(), nullptr);
            ::_exit(127);
        }
        // Readers meanwhile only ever see whole versions. Once the writer has replaced the file
        // at least once, it is killed at a random moment of a later write.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        unsigned long version = 0;
        while ((version = whole_version(testing::read_text(target))) < first_version &&
               std::chrono::steady_clock::now() < deadline) {
            ASSERT_NE(version, 0u) << "torn file seen while the writer runs, round " << round;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own with status " << WEXITSTATUS(status);

        version = whole_version(testing::read_text(target));
        ASSERT_NE(version, 0u) << "torn file after round " << round;
        EXPECT_GE(version, first_version) << "the writer of round " << round << " never replaced the file";
    }
}

}  // namespace
}  // namespace palmshore
