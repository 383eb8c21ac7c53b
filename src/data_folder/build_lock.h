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
// when the lock file cannot be opened for any reason (held by another launcher or by this one,
// read-only, ...): the system's reason is dropped.
[[nodiscard]] Result<BuildLock> acquire_build_lock(const Home& home);

}  // namespace palmshore
