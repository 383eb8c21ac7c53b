// The POSIX stand-in for a game that runs from its folder on Windows, where the folder then
// cannot be renamed: the folder is made immutable (chattr +i, which root may do on ext4 and
// similar), or, for other users, its parent is made read-only. Undone when the object ends.
#pragma once

#include <unistd.h>

#include <filesystem>

#include "support/run_program.h"

namespace palmshore::testing {

class PinnedFolder {
public:
    explicit PinnedFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
        if (::geteuid() == 0) {
            immutable_ = run_program("/usr/bin/chattr", {"+i", folder_.string()}).status == 0;
            pinned_ = immutable_;
        } else {
            std::filesystem::permissions(folder_.parent_path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::remove);
            pinned_ = true;
        }
    }
    ~PinnedFolder() { release(); }
    PinnedFolder(const PinnedFolder&) = delete;
    PinnedFolder& operator=(const PinnedFolder&) = delete;

    // False when this system offers neither way; the caller skips its test.
    bool pinned() const { return pinned_; }
    // True when the folder itself refuses the rename (rather than its parent refusing anything new).
    bool immutable() const { return immutable_; }

    void release() {
        if (!pinned_) return;
        pinned_ = false;
        if (immutable_) {
            run_program("/usr/bin/chattr", {"-i", folder_.string()});
        } else {
            std::error_code ignored;
            std::filesystem::permissions(folder_.parent_path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ignored);
        }
    }

private:
    std::filesystem::path folder_;
    bool pinned_ = false;
    bool immutable_ = false;
};

}  // namespace palmshore::testing
