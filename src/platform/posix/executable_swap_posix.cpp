// POSIX side of platform/executable_swap.h: a running program's file can be replaced by a rename,
// which the system makes atomic.
#include "platform/executable_swap.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace palmshore::platform {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

std::error_code flush_folder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return last_error();
    std::error_code error;
    if (::fsync(fd) != 0) error = last_error();
    ::close(fd);
    return error;
}

}  // namespace

std::optional<std::string_view> launcher_asset_name() {
#if defined(__linux__) && defined(__x86_64__)
    return "PalmshoreLauncher-linux-x86_64";
#else
    return std::nullopt;
#endif
}

std::expected<void, SwapFailure> swap_in_executable(const std::filesystem::path& fresh,
                                                    const std::filesystem::path& executable,
                                                    const std::filesystem::path& aside) {
    // The aside name keeps the old program for put_back_executable; the executable's own path is
    // not touched by it.
    if (::link(executable.c_str(), aside.c_str()) != 0) {
        const std::error_code linked = last_error();
        if (copy_file_replacing(executable, aside))
            return std::unexpected(SwapFailure{SwapFailure::Step::keep_old, linked});
    }
    if (::rename(fresh.c_str(), executable.c_str()) != 0)
        return std::unexpected(SwapFailure{SwapFailure::Step::move_in, last_error()});
    // The rename is done; a folder that cannot be flushed only leaves it to the system's own time.
    (void)flush_folder(executable.parent_path());
    return {};
}

std::error_code put_back_executable(const std::filesystem::path& aside, const std::filesystem::path& executable) {
    if (::rename(aside.c_str(), executable.c_str()) != 0) return last_error();
    (void)flush_folder(executable.parent_path());
    return {};
}

}  // namespace palmshore::platform
