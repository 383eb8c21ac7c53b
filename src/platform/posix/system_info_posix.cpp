// POSIX side of platform/system_info.h: uname, CPUID, sysconf and statvfs.
#include "platform/system_info.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string_view>

namespace palmshore::platform {

SmartAppControl smart_app_control() { return SmartAppControl::absent; }

SystemVersion system_version() {
    SystemVersion version;
    struct utsname names;
    // On failure only the name is set; release and x86_64 keep their defaults from SystemVersion.
    if (::uname(&names) != 0) {
        version.name = "Unix";
        return version;
    }
    version.name = names.sysname;
    version.release = names.release;
    std::string_view machine = names.machine;
    // Linux reports "x86_64" and the BSDs report "amd64" for the same architecture.
    version.x86_64 = machine == "x86_64" || machine == "amd64";
    return version;
}

unsigned logical_processors() {
    long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 when the count is unknown; 0 is returned then.
    if (count <= 0) return 0;
    // A long above the unsigned maximum, possible where long is 64 bits, is clamped rather than
    // truncated.
    if (static_cast<unsigned long>(count) > std::numeric_limits<unsigned>::max())
        return std::numeric_limits<unsigned>::max();
    return static_cast<unsigned>(count);
}

std::uint64_t physical_memory() {
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long page_size = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0) return 0;
    // Multiplied in 128 bits so the product cannot wrap before the clamp. For example, 2^52 pages
    // of 4096 bytes make 2^64, one past the uint64 maximum, and that maximum is returned.
    auto total = static_cast<unsigned __int128>(pages) * static_cast<unsigned long>(page_size);
    if (total > std::numeric_limits<std::uint64_t>::max()) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(total);
}

std::expected<std::uint64_t, std::error_code> free_bytes_for_caller(const std::filesystem::path& folder) {
    struct statvfs info;
    int result;
    // Retried while a signal interrupts the call.
    do {
        result = ::statvfs(folder.c_str(), &info);
    } while (result != 0 && errno == EINTR);
    if (result != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
    // f_bavail leaves out the blocks reserved for the superuser: what this user can really write.
    auto bytes = static_cast<unsigned __int128>(info.f_bavail) * info.f_frsize;
    if (bytes > std::numeric_limits<std::uint64_t>::max()) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(bytes);
}

}  // namespace palmshore::platform
