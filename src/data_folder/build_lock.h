// The build lock: one launcher at a time builds into a home. It is home/launcher.lock held open
// exclusively; holding the BuildLock value holds the lock, dropping it (or the process ending,
// even by a crash) releases it. The file stays empty and is never deleted; its presence means
// nothing.
//
// The pipeline takes it for its whole run and the fetch command before its first download;
// nothing else needs it.
#pragma once

#include "data_folder/home.h"
#include "platform/lock_file.h"
#include "util/result.h"

namespace palmshore {

inline constexpr const char* build_lock_busy_message =
    "Another Palmshore Native launcher is already building in this folder. Close it or wait for it to finish.";

struct BuildLock {
    platform::ExclusiveFile file;
};

// Errors: "Cannot create <home>: <reason>" when the home cannot be made; the busy message above
// when another launcher, or this one, holds the lock; "Cannot open <lock file>: <reason>" when
// the file cannot be opened for another reason (a home on read-only media, a portable home under
// Program Files, a folder behind Controlled Folder Access), which no waiting would cure.
[[nodiscard]] Result<BuildLock> acquire_build_lock(const Home& home);

}  // namespace palmshore
