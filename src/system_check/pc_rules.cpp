/*
 * Turns a PcFacts record into a PcReport. Each item function judges one fact into a label, a
 * status and an English detail. build_pc_report puts them in a fixed order, appends Smart App
 * Control only where the system reports it, and derives the job and shard counts from memory and
 * threads. The .NET item parses the raw `dotnet --list-runtimes` text after replacing invalid
 * UTF-8, so any bytes the child prints can be read.
 */
#include "system_check/pc_rules.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "system_check/dotnet.h"
#include "util/path_text.h"

namespace palmshore {
namespace {

// A binary gigabyte; every "GB" figure in the details is counted in these units.
constexpr std::uint64_t gib = 1ull << 30;

double in_gb(std::uint64_t bytes) { return static_cast<double>(bytes) / static_cast<double>(gib); }

PcItem windows_item(const platform::SystemVersion& system) {
    // Windows 11 still reports major version 10, so build 22000 is what tells the two apart:
    // 10.0.22631 shows as Windows 11, 10.0.19045 as Windows 10.
    if (system.major == 10 && system.build >= 22000)
        return {"Windows", ItemStatus::Ok, fmt::format("Windows 11 (build {})", system.build)};
    if (system.major == 10 && system.build >= 10240)
        return {"Windows", ItemStatus::Ok, fmt::format("Windows 10 (build {})", system.build)};
    return {"Windows", ItemStatus::Fail,
            fmt::format("Windows {}.{} (build {}); Windows 10 or 11 (64-bit) is required", system.major,
                        system.minor, system.build)};
}

// Outside Windows the item names the running system; the launcher builds and runs there on x86-64.
PcItem system_item(const platform::SystemVersion& system) {
    if (system.windows) return windows_item(system);
    std::string running = system.release.empty() ? system.name : fmt::format("{} {}", system.name, system.release);
    // The label is the system's own name rather than a fixed word, so it differs from one system
    // to another.
    if (system.x86_64) return {system.name, ItemStatus::Ok, running};
    return {system.name, ItemStatus::Fail, fmt::format("{}; an x86-64 system is required", running)};
}

PcItem processor_item(const platform::ProcessorFeatures& cpu) {
    // All six features are needed for x86-64-v3; a processor with only the v2 set gets the more
    // specific failure below.
    if (cpu.avx2 && cpu.fma && cpu.bmi1 && cpu.bmi2 && cpu.lzcnt && cpu.movbe)
        return {"Processor", ItemStatus::Ok, "x86-64-v3 (AVX2, FMA, BMI2)"};
    if (cpu.sse42 && cpu.popcnt && cpu.ssse3)
        return {"Processor", ItemStatus::Fail,
                "No AVX2/FMA/BMI2. The game is built for x86-64-v3; an x86-64-v2 build is planned but not "
                "available yet"};
    return {"Processor", ItemStatus::Fail, "This processor is too old (no SSE4.2)"};
}

// Worked example: 7.4 GiB holds 14 whole half-gigabytes and gets the warning; 7.6 GiB holds 15 and
// passes.
PcItem memory_item(std::uint64_t memory, unsigned threads) {
    // Below 15 half-gigabytes (7.5 GB) the build is squeezed to fewer jobs.
    if (memory / (1ull << 29) <= 14)
        return {"Memory", ItemStatus::Warn,
                fmt::format("{:.0f} GB: the build will use fewer parallel jobs and take longer", in_gb(memory))};
    return {"Memory", ItemStatus::Ok, fmt::format("{:.0f} GB, {} threads", in_gb(memory), threads)};
}

PcItem disk_item(const FreeSpace& disk, std::uint64_t extra_bytes) {
    if (!disk.bytes) return {"Disk space", ItemStatus::Warn, "Could not read the free space"};
    // The sum saturates at UINT64_MAX instead of wrapping, so a huge extra_bytes still reads as
    // more than any drive holds rather than as a small number.
    std::uint64_t needed = extra_bytes > UINT64_MAX - disk_allowance_bytes ? UINT64_MAX
                                                                           : extra_bytes + disk_allowance_bytes;
    if (*disk.bytes < needed)
        return {"Disk space", ItemStatus::Fail,
                fmt::format("{:.1f} GB free on the drive of {}, about {:.1f} GB needed", in_gb(*disk.bytes),
                            path_text(disk.folder), in_gb(needed))};
    return {"Disk space", ItemStatus::Ok,
            fmt::format("{:.1f} GB free, about {:.1f} GB needed", in_gb(*disk.bytes), in_gb(needed))};
}

// The text with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string valid_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        // The lead byte alone sets the length: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3 and
        // 11110xxx 4. A continuation byte or 0xF8 to 0xFF gives 0, which is always invalid.
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        // A sequence cut off by the end of the text is invalid as a whole.
        bool valid = length > 0 && i + length <= bytes.size();
        char32_t code = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        for (std::size_t k = 1; valid && k < length; ++k) {
            auto next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not valid either.
        constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && length > 1)
            valid = code >= smallest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (!valid) {
            text += "\xEF\xBF\xBD";
            // Only one byte is skipped, so the bytes after it are examined afresh. C0 80 decodes
            // to 0, below the two-byte minimum of 0x80, so C0 becomes U+FFFD; then 80 alone, a
            // continuation byte, becomes a second U+FFFD.
            ++i;
            continue;
        }
        text.append(bytes.substr(i, length));
        i += length;
    }
    return text;
}

// An unsigned decimal number with an optional leading "+", as the version's major number.
std::optional<unsigned long long> major_number(std::string_view text) {
    // Only digits may follow the optional "+", so "8-preview" or " 8" is rejected before
    // from_chars. A number too large for unsigned long long fails as out of range.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    unsigned long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The version of the last "Microsoft.NETCore.App" runtime of major 8 or newer in the listing.
std::optional<std::string> usable_dotnet_runtime(std::string_view listing) {
    constexpr std::string_view prefix = "Microsoft.NETCore.App ";
    std::string text = valid_utf8(listing);
    std::string_view rest = text;
    std::optional<std::string> found;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A last line with no line end after it is still read.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (!line.starts_with(prefix)) continue;
        line.remove_prefix(prefix.size());
        // The version is the first blank-delimited word after the name: in "Microsoft.NETCore.App
        // 8.0.1 [C:\x]" it is 8.0.1. A trailing \r from a CRLF listing counts as a blank and is
        // cut off too.
        auto first = std::ranges::find_if_not(line, is_blank);
        auto last = std::find_if(first, line.end(), is_blank);
        std::string_view version(first, last);
        if (version.empty()) continue;
        // Only the text before the first dot is the major number: 10.0.0 gives 10.
        auto major = major_number(version.substr(0, version.find('.')));
        // A later match replaces an earlier one, so the listing's order decides, not the largest
        // number. With 6.0.25, 8.0.1 and 9.0.0 listed in that order, the result is 9.0.0.
        if (major && *major >= 8) found = std::string(version);
    }
    return found;
}

PcItem dotnet_item(const std::optional<std::string>& listing) {
    // A listing with no runtime of major 8 or newer fails just like a missing dotnet.
    if (listing) {
        if (auto version = usable_dotnet_runtime(*listing))
            return {".NET", ItemStatus::Ok, fmt::format(".NET Runtime {}", *version)};
    }
    return {".NET", ItemStatus::Fail,
            fmt::format("The .NET Runtime 8 (or newer) is needed to translate the game: install it from {}, then "
                        "check again",
                        dotnet_download_host_and_path)};
}

PcItem smart_app_control_item(platform::SmartAppControl state) {
    constexpr const char* label = "Smart App Control";
    // Only the on state fails; evaluation, off and any other value pass.
    if (state == platform::SmartAppControl::on) return {label, ItemStatus::Fail, smart_app_control_details::on};
    if (state == platform::SmartAppControl::evaluation)
        return {label, ItemStatus::Ok, smart_app_control_details::evaluation};
    return {label, ItemStatus::Ok, smart_app_control_details::off};
}

unsigned jobs_for(std::uint64_t memory, unsigned threads) {
    // One job for the system and the translator's first 3 GiB, then one per 2 GiB.
    std::uint64_t by_memory = memory < 3 * gib ? 0 : (memory - 3 * gib) / (2 * gib);
    by_memory = std::max<std::uint64_t>(by_memory, 1);
    // The thread count caps the job count as well. 16 GiB and 8 threads give (16 - 3) / 2 = 6 jobs
    // by memory, then min(8, 6) = 6; 4 GiB gives 0 by memory, which is raised to 1.
    std::uint64_t jobs = std::min<std::uint64_t>(std::max(threads, 1u), by_memory);
    return static_cast<unsigned>(std::max<std::uint64_t>(jobs, 1));
}

// This is about three quarters of the jobs, split into jobs / 4 and jobs % 4 so that jobs * 3
// never overflows. 6 jobs give 1 * 3 + 2 * 3 / 4 = 4 shards, 7 jobs give 5, and 1 job gives 0,
// raised to 1.
unsigned shards_for(unsigned jobs) { return std::max(jobs / 4 * 3 + jobs % 4 * 3 / 4, 1u); }

}  // namespace

PcReport build_pc_report(const PcFacts& facts, std::uint64_t extra_bytes) {
    // An unknown thread count (0) is taken as 1, both for the memory detail and for the job count.
    unsigned threads = std::max(facts.threads, 1u);
    PcReport report;
    report.items = {
        system_item(facts.system),
        processor_item(facts.processor),
        memory_item(facts.memory_bytes, threads),
        disk_item(facts.disk, extra_bytes),
        {"Graphics", ItemStatus::Ok, "Direct3D 12 or Vulkan; the game picks one when it starts"},
        dotnet_item(facts.dotnet_runtimes),
    };
    // A system that reports no Smart App Control gets six items; one that reports it gets a
    // seventh at the end.
    if (facts.smart_app_control != platform::SmartAppControl::absent)
        report.items.push_back(smart_app_control_item(facts.smart_app_control));
    report.jobs = jobs_for(facts.memory_bytes, threads);
    report.shards = shards_for(report.jobs);
    return report;
}

unsigned estimated_first_build_minutes(unsigned jobs) {
    unsigned long long counted = std::max(jobs, 1u);
    // Three minutes plus 30 divided by the jobs, rounded up: 6 jobs give 3 + 5 = 8, 4 jobs give 3
    // + 8 = 11, and 0 jobs is counted as 1 and gives 33.
    return static_cast<unsigned>(3 + (30 + counted - 1) / counted);
}

}  // namespace palmshore
