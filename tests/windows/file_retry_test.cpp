// Which refusals the file operations wait out, and which they report at once: a scanner's moment
// passes, a read-only target or a missing file does not.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "platform/windows/file_retry.h"

namespace palmshore::testing {
namespace {

TEST(FileRetry, WaitsOnlyForWhatPasses) {
    const struct {
        const char* name;
        std::vector<DWORD> failures;  // the errors of the first attempts; the next one succeeds
        bool removal;                 // with the removals' errors rather than the renames'
        bool read_only_target;
        std::size_t attempts;
        DWORD result;
    } rows[] = {
        {"a scanner's moment", {ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED, ERROR_LOCK_VIOLATION}, false, false, 4,
         ERROR_SUCCESS},
        {"a read-only target", {ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED}, false, true, 1, ERROR_ACCESS_DENIED},
        {"a missing file", {ERROR_FILE_NOT_FOUND}, false, false, 1, ERROR_FILE_NOT_FOUND},
        {"a folder whose emptied names linger", {ERROR_DIR_NOT_EMPTY, ERROR_DIR_NOT_EMPTY}, true, false, 3,
         ERROR_SUCCESS},
        {"no lingering names for a rename", {ERROR_DIR_NOT_EMPTY}, false, false, 1, ERROR_DIR_NOT_EMPTY},
        {"a full disk", {ERROR_DISK_FULL}, true, false, 1, ERROR_DISK_FULL},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::size_t attempts = 0;
        auto attempt = [&]() -> BOOL {
            if (attempts++ < row.failures.size()) {
                SetLastError(row.failures[attempts - 1]);
                return FALSE;
            }
            return TRUE;
        };
        const std::error_code result =
            row.removal ? platform::windows::retry_while(attempt, platform::windows::is_transient_removal_error)
                        : platform::windows::retry_while_busy(attempt, [&](DWORD) { return row.read_only_target; });
        EXPECT_EQ(attempts, row.attempts);
        EXPECT_EQ(static_cast<DWORD>(result.value()), row.result);
    }
}

}  // namespace
}  // namespace palmshore::testing
