// The platform's system facts against what Linux itself publishes under /proc.
#include "platform/system_info.h"

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace palmshore {
namespace {

std::string first_line_of(const char* path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The words after "flags :" of the first processor in /proc/cpuinfo, and the processor count.
struct CpuInfo {
    std::set<std::string> flags;
    unsigned processors = 0;
};

CpuInfo read_cpuinfo() {
    CpuInfo info;
    std::ifstream file("/proc/cpuinfo");
    std::string line;
    while (std::getline(file, line)) {
        if (line.starts_with("processor")) ++info.processors;
        if (line.starts_with("flags") && info.flags.empty()) {
            std::istringstream words(line.substr(line.find(':') + 1));
            for (std::string word; words >> word;) info.flags.insert(word);
        }
    }
    return info;
}

TEST(SystemInfo, MatchesTheKernelsOwnFigures) {
    CpuInfo cpu = read_cpuinfo();
    if (cpu.processors == 0) GTEST_SKIP() << "no /proc/cpuinfo";
    EXPECT_EQ(platform::logical_processors(), cpu.processors);

    std::ifstream meminfo("/proc/meminfo");
    std::string label;
    std::uint64_t kib = 0;
    meminfo >> label >> kib;
    ASSERT_EQ(label, "MemTotal:");
    EXPECT_EQ(platform::physical_memory(), kib * 1024);

    platform::SystemVersion version = platform::system_version();
    EXPECT_FALSE(version.windows);
    EXPECT_EQ(version.name, "Linux");
    EXPECT_EQ(version.release, first_line_of("/proc/sys/kernel/osrelease"));
}

TEST(SystemInfo, ProcessorFeaturesMatchTheKernelsFlags) {
    CpuInfo cpu = read_cpuinfo();
    if (cpu.flags.empty()) GTEST_SKIP() << "no processor flags in /proc/cpuinfo";
    platform::ProcessorFeatures features = platform::processor_features();
    // LZCNT is left out: Linux lists it as "abm", which some hypervisors hide while passing the
    // instruction itself through.
    struct Case {
        const char* flag;
        bool detected;
    };
    const Case cases[] = {
        {"avx2", features.avx2},   {"fma", features.fma},       {"bmi1", features.bmi1},
        {"bmi2", features.bmi2},   {"movbe", features.movbe},   {"sse4_2", features.sse42},
        {"popcnt", features.popcnt}, {"ssse3", features.ssse3},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.flag);
        EXPECT_EQ(row.detected, cpu.flags.contains(row.flag));
    }
}

}  // namespace
}  // namespace palmshore
