// Windows side only: renames, replacements and removals that wait out a file that someone else
// holds open for a moment.
//
// Real-time virus scanners, the search indexer and sync clients open a file right after it was
// written and closed; while they read it, renaming or removing it (or a folder that holds it)
// fails with ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION or ERROR_LOCK_VIOLATION. The
// operation would succeed a moment later, so failing at once would be the fault: a first build
// would stop with "Access is denied" and its retry would extract the whole disc again. These
// errors are therefore tried again, backing off from 50 to 500 ms, for about 10 s in all; then
// the last error is reported as usual. ERROR_ACCESS_DENIED is also what creating a name gives
// while an earlier file of that name waits to be deleted, which passes the same way. Removals
// also wait out ERROR_DIR_NOT_EMPTY (below). No other error is retried.
#pragma once

#include <windows.h>

#include <algorithm>
#include <system_error>

namespace palmshore::platform::windows {

inline bool is_transient_file_error(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// A folder whose files were all deleted can still refuse to go with ERROR_DIR_NOT_EMPTY: a
// scanner that opened a file with FILE_SHARE_DELETE keeps its name in the folder until it lets
// go (always on FAT32 and exFAT, as portable homes are, on ReFS, and on NTFS before Windows 10
// 1903, and wherever the deletion could not use POSIX semantics). That passes like the others.
inline bool is_transient_removal_error(DWORD error) {
    return is_transient_file_error(error) || error == ERROR_DIR_NOT_EMPTY;
}

// Calls `attempt` (a BOOL-returning Win32 call that sets the last error) until it succeeds, fails
// with an error for which `transient(error)` is false, or the time is spent. The last error, or
// none.
template <typename Attempt, typename Transient>
std::error_code retry_while(Attempt attempt, Transient transient) {
    constexpr DWORD total_ms = 10'000, first_ms = 50, longest_ms = 500;
    DWORD waited = 0, delay = first_ms;
    for (;;) {
        if (attempt()) return {};
        const DWORD error = GetLastError();
        if (waited >= total_ms || !transient(error)) return {static_cast<int>(error), std::system_category()};
        Sleep(delay);
        waited += delay;
        delay = std::min(delay * 2, longest_ms);
    }
}

// retry_while for the transient errors above, except when `lasting(error)` says that waiting
// cannot help (a read-only target).
template <typename Attempt, typename Lasting>
std::error_code retry_while_busy(Attempt attempt, Lasting lasting) {
    return retry_while(attempt, [&](DWORD error) { return is_transient_file_error(error) && !lasting(error); });
}

template <typename Attempt>
std::error_code retry_while_busy(Attempt attempt) {
    return retry_while_busy(attempt, [](DWORD) { return false; });
}

}  // namespace palmshore::platform::windows
