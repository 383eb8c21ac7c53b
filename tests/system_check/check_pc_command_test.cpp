// `check-pc` as a user runs it: the real launcher, a fixture dotnet on a PATH of the test's own.
#include <sys/statvfs.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/program_search.h"
#include "platform/system_info.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "system_check/pc_facts.h"
#include "system_check/pc_report_text.h"
#include "system_check/pc_rules.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::TempDir;
using testing::write_text;

// What a .NET host with three runtimes prints; the noise on its error stream and its failing exit
// status must not matter. Only shell built-ins: the PATH holds nothing but the fixture.
const char* const listing_fixture =
    "#!/bin/sh\n"
    "[ \"$1\" = --list-runtimes ] || exit 2\n"
    "echo 'Microsoft.AspNetCore.App 9.0.0 [/usr/share/dotnet/shared/Microsoft.AspNetCore.App]'\n"
    "echo 'Microsoft.NETCore.App 6.0.36 [/usr/share/dotnet/shared/Microsoft.NETCore.App]'\n"
    "echo 'Microsoft.NETCore.App 8.0.11 [/usr/share/dotnet/shared/Microsoft.NETCore.App]'\n"
    "echo 'Microsoft.NETCore.App 9.0.0 [/usr/share/dotnet/shared/Microsoft.NETCore.App]'\n"
    "echo 'warning: this host is a test fixture' >&2\n"
    "exit 1\n";

// owner_all makes the fixture executable; it can run with PATH holding only its folder because its
// first line names /bin/sh by full path.
void install_fixture(const fs::path& program) {
    write_text(program, listing_fixture);
    fs::permissions(program, fs::perms::owner_all);
}

// Newlines are dropped and a final newline adds no empty entry: "a\nb\n" gives two lines, while
// "a\n\nb" gives three with an empty middle one.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

struct CheckPcRun {
    ProgramRun program;
    std::vector<std::string> lines;
};

// check-pc with a home that does not exist yet and PATH holding only `bin`.
CheckPcRun run_check_pc(const TempDir& temp, const fs::path& bin, const fs::path& home) {
    fs::create_directories(bin);
    testing::ProgramOptions options;
    // With only `bin` on PATH the launcher can find the fixture and nothing else; LOCALAPPDATA is
    // pointed into the temporary folder as well.
    options.env["PATH"] = bin.string();
    options.env["LOCALAPPDATA"] = (temp / "appdata").string();
    CheckPcRun run{testing::run_launcher({"check-pc", "--home", home.string()}, options), {}};
    run.lines = lines_of(run.program.out);
    return run;
}

// Builds the report this process would print for `facts` and takes line `item`; at() throws when
// the text has fewer lines.
std::string expected_line(std::size_t item, const PcFacts& facts) {
    PcReport report = build_pc_report(facts, 0);
    return lines_of(pc_report_text(report)).at(item);
}

// The facts that do not move while the test runs, read in this process.
PcFacts steady_facts() {
    // Disk space and .NET are left out: disk space changes as other programs write, and .NET comes
    // from the fixture, so both are checked on their own.
    PcFacts facts;
    facts.system = platform::system_version();
    facts.processor = platform::processor_features();
    facts.memory_bytes = platform::physical_memory();
    facts.threads = platform::logical_processors();
    return facts;
}

TEST(CheckPcCommand, ReportsThisPcAndTheNewestRuntime) {
    TempDir temp;
    install_fixture(temp / "bin" / "dotnet");
    fs::path home = temp / "not" / "created";
    CheckPcRun run = run_check_pc(temp, temp / "bin", home);
    ASSERT_EQ(run.program.status, 0) << run.program.err;
    EXPECT_EQ(run.program.err, "");
    // Seven lines: system, processor, memory, disk space, graphics, .NET, then the jobs summary.
    ASSERT_EQ(run.lines.size(), 7u) << run.program.out;
    EXPECT_TRUE(run.program.out.ends_with("\n"));

    std::string release;
    std::getline(std::ifstream("/proc/sys/kernel/osrelease"), release);
    EXPECT_EQ(run.lines[0], "[ok  ] Linux       Linux " + release);

    PcFacts facts = steady_facts();
    EXPECT_EQ(run.lines[1], expected_line(1, facts));
    EXPECT_EQ(run.lines[2], expected_line(2, facts));
    // Whether memory is ok or a warning depends on the machine, so besides matching the expected
    // line only its two possible openings are accepted.
    EXPECT_TRUE(run.lines[2].starts_with("[ok  ] Memory      ") || run.lines[2].starts_with("[warn] Memory      "));

    // Measured on the temporary folder, the nearest ancestor of the missing home; other programs
    // write meanwhile, so the figure only has to be close.
    std::smatch disk;
    ASSERT_TRUE(std::regex_match(run.lines[3], disk,
                                 std::regex(R"(\[ok  \] Disk space  (\d+\.\d) GB free, about 2\.2 GB needed)")))
        << run.lines[3];
    struct statvfs info;
    ASSERT_EQ(::statvfs(temp.path().c_str(), &info), 0);
    // Free space for ordinary users in GiB: 5,000,000 free blocks of 4096 bytes give
    // 20,480,000,000 / 2^30 ≈ 19.07, and the printed figure may be off by up to 1.0.
    double free_gib = static_cast<double>(info.f_bavail) * static_cast<double>(info.f_frsize) / (1ull << 30);
    EXPECT_NEAR(std::stod(disk[1]), free_gib, 1.0);

    EXPECT_EQ(run.lines[4], "[ok  ] Graphics    Direct3D 12 or Vulkan; the game picks one when it starts");
    EXPECT_EQ(run.lines[5], "[ok  ] .NET        .NET Runtime 9.0.0");

    PcReport report = build_pc_report(facts, 0);
    // The expected summary comes from the same report code in this process, so the test follows
    // whatever job count the machine gives.
    EXPECT_EQ(run.lines[6], fmt::format("jobs: {} (translated shards: {}), estimated first build: ~{} min",
                                        report.jobs, report.shards, estimated_first_build_minutes(report.jobs)));
    EXPECT_FALSE(fs::exists(home)) << "checking must not create the home";
}

TEST(CheckPcCommand, FindsDotnetThroughItsExeName) {
    TempDir temp;
    // Only dotnet.exe exists, with no plain dotnet beside it.
    install_fixture(temp / "bin" / "dotnet.exe");
    CheckPcRun run = run_check_pc(temp, temp / "bin", temp / "home");
    ASSERT_EQ(run.program.status, 0) << run.program.err;
    ASSERT_EQ(run.lines.size(), 7u) << run.program.out;
    EXPECT_EQ(run.lines[5], "[ok  ] .NET        .NET Runtime 9.0.0");
}

TEST(CheckPcCommand, MissingDotnetFailsTheItemButNotTheCommand) {
    // A .NET install at a standard location would be found without PATH and turn the expected
    // failure into ok, so the test is skipped then.
    for (const fs::path& path : platform::standard_dotnet_locations())
        if (fs::exists(path)) GTEST_SKIP() << "a system-wide .NET install is found without the PATH: " << path;
    TempDir temp;
    // run_check_pc creates empty-bin, so PATH names a real folder that holds nothing.
    CheckPcRun run = run_check_pc(temp, temp / "empty-bin", temp / "home");
    ASSERT_EQ(run.program.status, 0) << run.program.err;
    EXPECT_EQ(run.program.err, "");
    ASSERT_EQ(run.lines.size(), 7u) << run.program.out;
    EXPECT_EQ(run.lines[5],
              "[FAIL] .NET        The .NET Runtime 8 (or newer) is needed to translate the game: install it from "
              "dotnet.microsoft.com/download, then check again");
    // The failed .NET item still leaves the jobs summary printed as the last line.
    EXPECT_TRUE(run.lines[6].starts_with("jobs: ")) << run.lines[6];
}

}  // namespace
}  // namespace palmshore
