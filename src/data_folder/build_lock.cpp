#include "data_folder/build_lock.h"

#include "util/file_ops.h"

namespace palmshore {

Result<BuildLock> acquire_build_lock(const Home& home) {
    std::error_code error;
    std::filesystem::create_directories(home.path, error);
    if (error) return fail(cannot("create", home.path, error));
    auto file = platform::ExclusiveFile::open(home.path / home_names::lock_file);
    if (!file) return fail(build_lock_busy_message);
    return BuildLock{std::move(*file)};
}

}  // namespace palmshore
