// A pinned download: one archive, where to get it, what it must hash to, and where it goes.
// The source package and the launcher update use records of the same shape.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data_folder/home.h"

namespace palmshore {

enum class EntryKind { Tool, Dependency };

struct Entry {
    std::string name;                  // also the unpacked folder's name and the label in messages
    EntryKind kind = EntryKind::Tool;
    std::string url;
    std::vector<std::string> mirrors;  // tried after url, in order
    std::optional<std::uint64_t> size; // exact archive size; absent: not checked
    // The most a download may write when `size` comes from an unsigned source and may lie; the
    // smaller of the two is the cap. Absent: `size`, else the downloads' general limit.
    std::optional<std::uint64_t> max_size;
    std::string sha256;                // 64 lower-case hex characters
    bool strip = false;                // unpack the single top folder's content
};

// home/toolchain/NAME for a tool, home/toolchain/deps/NAME for a dependency.
std::filesystem::path entry_target(const Home& home, const Entry& entry);
// home/toolchain/_downloads/NAME-<first 12 digest characters>.archive
std::filesystem::path entry_archive(const Home& home, const Entry& entry);
// `size`, else 50 MiB: an entry's weight in overall progress.
std::uint64_t entry_size_estimate(const Entry& entry);

}  // namespace palmshore
