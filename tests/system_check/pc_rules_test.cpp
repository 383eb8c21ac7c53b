// The verdicts of the PC check, fed with made-up facts: one table of item cases, one of job counts.
#include "system_check/pc_rules.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace palmshore {
namespace {

// One GiB; the memory and disk figures below are built as multiples of it.
constexpr std::uint64_t gib = 1ull << 30;

// A PC that passes every check.
PcFacts good_pc() {
    // Every fact here passes its check: Windows 10 build 19045, every processor feature, 16 GiB, 8
    // threads, 100 GiB free and a .NET 8 runtime line. Each row then changes one fact and tests
    // only that item.
    PcFacts facts;
    facts.system = {.windows = true, .major = 10, .minor = 0, .build = 19045, .name = "Windows"};
    facts.processor = {.avx2 = true, .fma = true, .bmi1 = true, .bmi2 = true, .lzcnt = true, .movbe = true,
                       .sse42 = true, .popcnt = true, .ssse3 = true};
    facts.memory_bytes = 16 * gib;
    facts.threads = 8;
    facts.disk = {"/data/palmshore", 100 * gib};
    // One line in the form the runtime listing uses: framework name, version, then the install
    // folder in brackets.
    facts.dotnet_runtimes = "Microsoft.NETCore.App 8.0.11 [C:\\Program Files\\dotnet\\shared\\Microsoft.NETCore.App]\n";
    return facts;
}

// Positions of the items in the report's fixed order, used directly as indexes into report.items.
enum Item { System, Processor, Memory, Disk, Graphics, Dotnet };

// One row: a change applied to the good PC, the item to look at, and the status and detail
// expected for that item.
struct ItemCase {
    const char* name;
    std::function<void(PcFacts&)> change;
    Item item;
    ItemStatus status;
    std::string detail;
    // Bytes needed on top of the allowance, passed as the second argument of build_pc_report.
    std::uint64_t extra_bytes = 0;
    std::string label = {};  // checked when set
};

// Detail for a processor that has the older features but lacks any of the x86-64-v3 ones.
const std::string v2_text =
    "No AVX2/FMA/BMI2. The game is built for x86-64-v3; an x86-64-v2 build is planned but not available yet";
const std::string windows_required = "; Windows 10 or 11 (64-bit) is required";
const std::string no_dotnet =
    "The .NET Runtime 8 (or newer) is needed to translate the game: install it from "
    "dotnet.microsoft.com/download, then check again";

// Sets only the version numbers, keeping the good PC's Windows flag and name.
void set_build(PcFacts& facts, unsigned major, unsigned minor, unsigned build) {
    facts.system.major = major;
    facts.system.minor = minor;
    facts.system.build = build;
}

// Replaces the runtime listing that the .NET item is read from.
void list(PcFacts& facts, std::string listing) { facts.dotnet_runtimes = std::move(listing); }

// Memory: exactly 7.5 GiB is the lowest size that passes, the size is shown rounded to whole GB,
// and zero threads are shown as 1. Disk: the allowance is 2300 MiB, shown as 2.2 GB. Extra bytes
// add to it and saturate at 2^64 bytes, shown as 17179869184.0 GB. The folder is named only when
// the check fails.
TEST(PcRules, ItemsFollowTheFacts) {
    // Windows passes with major 10, minor 0 and a build of at least 10240. A build from 22000 on
    // is named Windows 11, and any other version fails and is shown as major.minor. Linux passes
    // on x86-64 only and shows its release. The first item's label is the system's name.
    const ItemCase cases[] = {
        {"build 22000 is Windows 11", [](PcFacts& f) { set_build(f, 10, 0, 22000); }, System, ItemStatus::Ok,
         "Windows 11 (build 22000)", 0, "Windows"},
        {"build 21999 is Windows 10", [](PcFacts& f) { set_build(f, 10, 0, 21999); }, System, ItemStatus::Ok,
         "Windows 10 (build 21999)"},
        {"build 10240 is Windows 10", [](PcFacts& f) { set_build(f, 10, 0, 10240); }, System, ItemStatus::Ok,
         "Windows 10 (build 10240)"},
        {"build 10239 fails", [](PcFacts& f) { set_build(f, 10, 0, 10239); }, System, ItemStatus::Fail,
         "Windows 10.0 (build 10239)" + windows_required},
        {"Windows 8.1 fails", [](PcFacts& f) { set_build(f, 6, 3, 9600); }, System, ItemStatus::Fail,
         "Windows 6.3 (build 9600)" + windows_required},
        {"a major version other than 10 fails", [](PcFacts& f) { set_build(f, 11, 0, 26100); }, System,
         ItemStatus::Fail, "Windows 11.0 (build 26100)" + windows_required},
        {"an unreadable version fails", [](PcFacts& f) { set_build(f, 0, 0, 0); }, System, ItemStatus::Fail,
         "Windows 0.0 (build 0)" + windows_required},
        {"Linux on x86-64 names itself",
         [](PcFacts& f) { f.system = {.name = "Linux", .release = "6.1.0-13-amd64", .x86_64 = true}; }, System,
         ItemStatus::Ok, "Linux 6.1.0-13-amd64", 0, "Linux"},
        {"Linux on another architecture fails",
         [](PcFacts& f) { f.system = {.name = "Linux", .release = "6.1.0-13-arm64", .x86_64 = false}; }, System,
         ItemStatus::Fail, "Linux 6.1.0-13-arm64; an x86-64 system is required", 0, "Linux"},

        {"every x86-64-v3 feature", [](PcFacts&) {}, Processor, ItemStatus::Ok, "x86-64-v3 (AVX2, FMA, BMI2)", 0,
         "Processor"},
        {"AVX2 and FMA without MOVBE", [](PcFacts& f) { f.processor.movbe = false; }, Processor, ItemStatus::Fail,
         v2_text},
        {"no LZCNT", [](PcFacts& f) { f.processor.lzcnt = false; }, Processor, ItemStatus::Fail, v2_text},
        {"no BMI1", [](PcFacts& f) { f.processor.bmi1 = false; }, Processor, ItemStatus::Fail, v2_text},
        {"no SSE4.2", [](PcFacts& f) { f.processor = {.popcnt = true, .ssse3 = true}; }, Processor, ItemStatus::Fail,
         "This processor is too old (no SSE4.2)"},
        {"v2 without SSSE3 is too old", [](PcFacts& f) {
             // Lacking SSSE3 as well as AVX2 gives the too-old verdict rather than the v2 one,
             // although SSE4.2 is present.
             f.processor.avx2 = false;
             f.processor.ssse3 = false;
         },
         Processor, ItemStatus::Fail, "This processor is too old (no SSE4.2)"},

        {"exactly 7.5 GB", [](PcFacts& f) { f.memory_bytes = 8'053'063'680; }, Memory, ItemStatus::Ok,
         "8 GB, 8 threads", 0, "Memory"},
        {"one byte less than 7.5 GB", [](PcFacts& f) { f.memory_bytes = 8'053'063'679; }, Memory, ItemStatus::Warn,
         "7 GB: the build will use fewer parallel jobs and take longer"},
        {"unknown memory", [](PcFacts& f) { f.memory_bytes = 0; }, Memory, ItemStatus::Warn,
         "0 GB: the build will use fewer parallel jobs and take longer"},
        {"unknown thread count counts one", [](PcFacts& f) { f.threads = 0; }, Memory, ItemStatus::Ok,
         "16 GB, 1 threads"},

        {"plenty of space", [](PcFacts&) {}, Disk, ItemStatus::Ok, "100.0 GB free, about 2.2 GB needed", 0,
         "Disk space"},
        {"exactly the allowance", [](PcFacts& f) { f.disk.bytes = 2300ull << 20; }, Disk, ItemStatus::Ok,
         "2.2 GB free, about 2.2 GB needed"},
        {"one byte short names the folder", [](PcFacts& f) { f.disk.bytes = (2300ull << 20) - 1; }, Disk,
         ItemStatus::Fail, "2.2 GB free on the drive of /data/palmshore, about 2.2 GB needed"},
        {"the disc's data counts on top", [](PcFacts& f) { f.disk.bytes = 3 * gib; }, Disk, ItemStatus::Fail,
         "3.0 GB free on the drive of /data/palmshore, about 3.2 GB needed", gib},
        {"an absurd extra count saturates", [](PcFacts&) {}, Disk, ItemStatus::Fail,
         "100.0 GB free on the drive of /data/palmshore, about 17179869184.0 GB needed",
         std::numeric_limits<std::uint64_t>::max()},
        {"unreadable free space", [](PcFacts& f) { f.disk = {}; }, Disk, ItemStatus::Warn,
         "Could not read the free space"},

        {"graphics is always fine", [](PcFacts& f) { f = {}; }, Graphics, ItemStatus::Ok,
         "Direct3D 12 or Vulkan; the game picks one when it starts", 0, "Graphics"},

        {"the newest of 6, 8 and 9",
         [](PcFacts& f) {
             // Only lines that start with the runtime prefix and a blank count, and the version is
             // the next word, kept whole. A line passes when its leading number, a plus sign
             // allowed, reads as 8 or more. Among passing lines the last one listed is reported.
             // Negative, non-numeric or unreadably large majors, other frameworks and a missing
             // listing all fail.
             list(f,
                  "Microsoft.AspNetCore.App 9.0.0 [/usr/share/dotnet/shared/Microsoft.AspNetCore.App]\n"
                  "Microsoft.NETCore.App 6.0.36 [/usr/share/dotnet/shared/Microsoft.NETCore.App]\n"
                  "Microsoft.NETCore.App 8.0.11 [/usr/share/dotnet/shared/Microsoft.NETCore.App]\n"
                  "Microsoft.NETCore.App 9.0.0 [/usr/share/dotnet/shared/Microsoft.NETCore.App]\n");
         },
         Dotnet, ItemStatus::Ok, ".NET Runtime 9.0.0", 0, ".NET"},
        {"only 6 and 7",
         [](PcFacts& f) { list(f, "Microsoft.NETCore.App 6.0.36 [/x]\nMicrosoft.NETCore.App 7.0.20 [/x]\n"); },
         Dotnet, ItemStatus::Fail, no_dotnet},
        {"the last qualifying line wins, not the highest",
         [](PcFacts& f) { list(f, "Microsoft.NETCore.App 9.0.0 [/x]\nMicrosoft.NETCore.App 8.0.11 [/x]\n"); },
         Dotnet, ItemStatus::Ok, ".NET Runtime 8.0.11"},
        {"Windows line ends", [](PcFacts& f) { list(f, "Microsoft.NETCore.App 8.0.11\r\n"); }, Dotnet,
         ItemStatus::Ok, ".NET Runtime 8.0.11"},
        {"a plus sign before the major", [](PcFacts& f) { list(f, "Microsoft.NETCore.App +10.0.1 [/x]"); }, Dotnet,
         ItemStatus::Ok, ".NET Runtime +10.0.1"},
        {"a version without a dot", [](PcFacts& f) { list(f, "Microsoft.NETCore.App 10 [/x]"); }, Dotnet,
         ItemStatus::Ok, ".NET Runtime 10"},
        {"a preview keeps its whole word", [](PcFacts& f) { list(f, "Microsoft.NETCore.App 10.0.0-rc.2.25502.107 [/x]"); },
         Dotnet, ItemStatus::Ok, ".NET Runtime 10.0.0-rc.2.25502.107"},
        {"invalid UTF-8 is replaced", [](PcFacts& f) { list(f, "Microsoft.NETCore.App 9.0.\xff [/x]"); }, Dotnet,
         ItemStatus::Ok, ".NET Runtime 9.0.\xEF\xBF\xBD"},
        {"a negative major", [](PcFacts& f) { list(f, "Microsoft.NETCore.App -9.0.0 [/x]"); }, Dotnet,
         ItemStatus::Fail, no_dotnet},
        {"a major that is not a number", [](PcFacts& f) { list(f, "Microsoft.NETCore.App v9.0.0 [/x]"); }, Dotnet,
         ItemStatus::Fail, no_dotnet},
        {"a major too large to read",
         [](PcFacts& f) { list(f, "Microsoft.NETCore.App 99999999999999999999999.0 [/x]"); }, Dotnet,
         ItemStatus::Fail, no_dotnet},
        {"other frameworks do not count", [](PcFacts& f) { list(f, "Microsoft.WindowsDesktop.App 9.0.0 [/x]\n"); },
         Dotnet, ItemStatus::Fail, no_dotnet},
        {"the prefix must start the line", [](PcFacts& f) { list(f, "  Microsoft.NETCore.App 9.0.0 [/x]\n"); },
         Dotnet, ItemStatus::Fail, no_dotnet},
        {"the prefix needs its blank", [](PcFacts& f) { list(f, "Microsoft.NETCore.App9.0.0\n"); }, Dotnet,
         ItemStatus::Fail, no_dotnet},
        {"a prefix with no version", [](PcFacts& f) { list(f, "Microsoft.NETCore.App \n"); }, Dotnet,
         ItemStatus::Fail, no_dotnet},
        {"an empty listing", [](PcFacts& f) { list(f, ""); }, Dotnet, ItemStatus::Fail, no_dotnet},
        {"dotnet missing", [](PcFacts& f) { f.dotnet_runtimes.reset(); }, Dotnet, ItemStatus::Fail, no_dotnet},
    };
    // Each row starts again from the good PC, so one row's change never leaks into the next.
    for (const ItemCase& row : cases) {
        SCOPED_TRACE(row.name);
        PcFacts facts = good_pc();
        row.change(facts);
        // The second argument is the extra bytes a row asks for, zero unless the row tests the
        // disk needing more.
        PcReport report = build_pc_report(facts, row.extra_bytes);
        // All six items must be present whatever the facts, before one is picked by index.
        ASSERT_EQ(report.items.size(), 6u);
        const PcItem& item = report.items[row.item];
        EXPECT_EQ(item.status, row.status);
        EXPECT_EQ(item.detail, row.detail);
        if (!row.label.empty()) EXPECT_EQ(item.label, row.label);
    }
}

// The expected rows fit jobs = (memory − 3 GiB) / 2 GiB rounded down, capped by the thread count
// and at least 1. Shards are three quarters of the jobs rounded down, at least 1. So 16 GiB on 64
// threads gives 6 jobs and 4 shards, and 24 GiB on 4 threads gives 4 and 3.
TEST(PcRules, JobsAndShardsFollowMemoryAndThreads) {
    struct Case {
        std::uint64_t memory;
        unsigned threads;
        unsigned jobs;
        unsigned shards;
    };
    // The last row shows there is no overflow: the largest memory gives as many jobs as the
    // largest thread count. The shard figure max/4*3+2 is three quarters of max, which is 4q+3,
    // rounded down without overflowing.
    const Case cases[] = {
        {24 * gib, 4, 4, 3},   {4 * gib, 16, 1, 1},    {7 * gib - 1, 64, 1, 1}, {7 * gib, 64, 2, 1},
        {9 * gib, 64, 3, 2},   {16 * gib, 64, 6, 4},   {32 * gib, 64, 14, 10},  {32 * gib, 8, 8, 6},
        {3 * gib - 1, 64, 1, 1}, {0, 0, 1, 1},         {32 * gib, 0, 1, 1},
        {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<unsigned>::max(),
         std::numeric_limits<unsigned>::max(), std::numeric_limits<unsigned>::max() / 4 * 3 + 2},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(::testing::Message() << row.memory << " bytes, " << row.threads << " threads");
        PcFacts facts = good_pc();
        facts.memory_bytes = row.memory;
        facts.threads = row.threads;
        PcReport report = build_pc_report(facts, 0);
        EXPECT_EQ(report.jobs, row.jobs);
        EXPECT_EQ(report.shards, row.shards);
    }
}

// With the good PC every item passes, and the labels come in the order Item enumerates.
TEST(PcRules, ItemsComeInTheirFixedOrder) {
    PcReport report = build_pc_report(good_pc(), 0);
    ASSERT_EQ(report.items.size(), 6u);
    const char* labels[] = {"Windows", "Processor", "Memory", "Disk space", "Graphics", ".NET"};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(report.items[i].label, labels[i]);
    for (const PcItem& item : report.items) EXPECT_EQ(item.status, ItemStatus::Ok) << item.label;
}

// Windows' Smart App Control, when on, blocks the compiler that the build downloads; elsewhere
// there is no such item.
TEST(PcRules, SmartAppControlIsASeventhItemOnWindows) {
    using platform::SmartAppControl;
    // Each row gives the Smart App Control state set on the good PC, the item count expected, and
    // a seventh item's status and detail. The absent state leaves the report at six items.
    const struct {
        SmartAppControl state;
        std::size_t items;
        ItemStatus status;
        const char* detail;
    } rows[] = {
        {SmartAppControl::absent, 6, ItemStatus::Ok, ""},
        {SmartAppControl::off, 7, ItemStatus::Ok, "Off"},
        {SmartAppControl::on, 7, ItemStatus::Fail,
         "On: it blocks the compiler that the build downloads, so the game cannot be built while it is on"},
        {SmartAppControl::evaluation, 7, ItemStatus::Ok,
         "Evaluation: it blocks nothing now, but Windows may turn it on later"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.state));
        PcFacts facts = good_pc();
        facts.smart_app_control = row.state;
        PcReport report = build_pc_report(facts, 0);
        ASSERT_EQ(report.items.size(), row.items);
        // The extra item is appended after .NET, so the first six positions never move.
        EXPECT_EQ(report.items[5].label, ".NET");
        if (row.items < 7) continue;
        EXPECT_EQ(report.items[6].label, "Smart App Control");
        EXPECT_EQ(report.items[6].status, row.status);
        EXPECT_EQ(report.items[6].detail, row.detail);
    }
}

}  // namespace
}  // namespace palmshore
