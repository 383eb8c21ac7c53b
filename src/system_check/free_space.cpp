#include "system_check/free_space.h"

#include "platform/folders.h"
#include "platform/system_info.h"

namespace palmshore {
namespace fs = std::filesystem;

FreeSpace measure_free_space(const fs::path& home) {
    // A home that is about to be created lives on the drive of the folder it will be created in.
    fs::path folder = home;
    for (;;) {
        if (platform::target_kind(folder).value_or(platform::EntryKind::missing) != platform::EntryKind::missing) break;
        fs::path parent = folder.parent_path();
        if (parent == folder || folder.empty()) return {};
        folder = parent;
    }
    FreeSpace space{folder, std::nullopt};
    if (auto bytes = platform::free_bytes_for_caller(folder)) space.bytes = *bytes;
    return space;
}

}  // namespace palmshore
