// The result of the PC check: six judged items in a fixed order, and the parallelism the build
// will use on this PC. The window shows it, `check-pc` prints it, `install` takes the job counts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace palmshore {

enum class ItemStatus { Ok, Warn, Fail };

struct PcItem {
    std::string label;   // fixed English text; the window translates it
    ItemStatus status = ItemStatus::Ok;
    std::string detail;  // English, shown as it is
};

struct PcReport {
    // In this order: the system, "Processor", "Memory", "Disk space", "Graphics", ".NET", and on
    // Windows "Smart App Control".
    std::vector<PcItem> items;
    unsigned jobs = 1;    // parallel build jobs, at least 1
    unsigned shards = 1;  // translated shards, at least 1
};

// The status as four characters for the console: "ok  ", "warn" or "FAIL".
constexpr std::string_view status_text(ItemStatus status) {
    switch (status) {
        case ItemStatus::Ok: return "ok  ";
        case ItemStatus::Warn: return "warn";
        case ItemStatus::Fail: return "FAIL";
    }
    return "FAIL";
}

}  // namespace palmshore
