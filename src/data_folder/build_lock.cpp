/*
 * Creates the home when needed, then opens its lock file exclusively; a held lock gives the busy
 * message.
 */
#include "data_folder/build_lock.h"

#include "platform/folders.h"
#include "util/file_ops.h"

namespace palmshore {

Result<BuildLock> acquire_build_lock(const Home& home) {
    if (auto error = platform::create_folders(home.path)) return fail(cannot("create", home.path, error));
    const auto path = home.path / home_names::lock_file;
    auto file = platform::ExclusiveFile::open(path);
    if (!file) {
        if (platform::ExclusiveFile::is_held(file.error())) return fail(build_lock_busy_message);
        return fail(cannot("open", path, file.error()));
    }
    // The open file moves into the BuildLock, which keeps the lock held while it lives.
    return BuildLock{std::move(*file)};
}

}  // namespace palmshore
