// Windows side only: renames, replacements and removals that wait out a file that someone else
// holds open for a moment.
//
// Real-time virus scanners, the search indexer and sync clients open a file right after it was
// written and closed; while they read it, renaming or removing it (or a folder that holds it)
// fails with ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION or ERROR_LOCK_VIOLATION. The
// operation would succeed a moment later, so failing at once would be the fault: a first build
// would stop with "Access is denied" and its retry would extract the whole disc again. These
// errors are therefore tried again, backing off from 50 to 500 ms, for about 10 s in all; then
// the last error is reported as usual. No other error is retried.
#pragma once

#include <windows.h>

#include <algorithm>
#include <system_error>

namespace palmshore::platform::windows {

inline bool is_transient_file_error(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Calls `attempt` (a BOOL-returning Win32 call that sets the last error) until it succeeds, fails
// with an error that is not transient, fails with one for which `lasting(error)` says that
// waiting cannot help (a read-only target), or the time is spent. The last error, or none.
template <typename Attempt, typename Lasting>
std::error_code retry_while_busy(Attempt attempt, Lasting lasting) {
    constexpr DWORD total_ms = 10'000, first_ms = 50, longest_ms = 500;
    DWORD waited = 0, delay = first_ms;
    for (;;) {
        if (attempt()) return {};
        const DWORD error = GetLastError();
        if (!is_transient_file_error(error) || waited >= total_ms || lasting(error))
            return {static_cast<int>(error), std::system_category()};
        Sleep(delay);
        waited += delay;
        delay = std::min(delay * 2, longest_ms);
    }
}

template <typename Attempt>
std::error_code retry_while_busy(Attempt attempt) {
    return retry_while_busy(attempt, [](DWORD) { return false; });
}

}  // namespace palmshore::platform::windows
