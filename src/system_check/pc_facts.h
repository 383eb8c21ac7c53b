// Everything the PC check judges, gathered from the system in one record. The verdicts are
// computed from this record alone, so every rule can be tried with any PC's figures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/system_info.h"

namespace palmshore {

// Free space on the drive of the home, measured on the home or, when it does not exist yet, on
// its nearest existing ancestor.
struct FreeSpace {
    std::filesystem::path folder;        // the folder measured; empty when none could be examined
    std::optional<std::uint64_t> bytes;  // free for the calling user; nothing when unreadable
};

struct PcFacts {
    platform::SystemVersion system;
    platform::ProcessorFeatures processor;
    std::uint64_t memory_bytes = 0;  // total physical memory; 0 when unknown
    unsigned threads = 0;            // logical processors; 0 when unknown
    FreeSpace disk;
    platform::SmartAppControl smart_app_control = platform::SmartAppControl::absent;
    // What `dotnet --list-runtimes` printed; nothing when dotnet was not found or could not run.
    std::optional<std::string> dotnet_runtimes;
};

}  // namespace palmshore
