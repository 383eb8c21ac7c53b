// Windows side of platform/executable_swap.h: a running program's file cannot be replaced or
// deleted, but it can be renamed, so the old program steps aside and the new one takes its name.
#include "platform/executable_swap.h"

#include <windows.h>

#include "platform/windows/file_retry.h"
#include "platform/windows/long_path.h"
#include "platform/windows/win_text.h"

namespace palmshore::platform {
namespace {

// Makes the renames inside `folder` durable. NTFS flushes a folder opened for writing; a file
// system that cannot is left to its own time, as the renames were already written through.
void flush_folder(const std::filesystem::path& folder) {
    HANDLE handle = CreateFileW(windows::long_path(folder.empty() ? std::filesystem::path(".") : folder).c_str(),
                                GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    (void)FlushFileBuffers(handle);
    CloseHandle(handle);
}

std::error_code rename_entry(const std::wstring& from, const std::wstring& to, DWORD flags) {
    return windows::retry_while_busy([&] { return MoveFileExW(from.c_str(), to.c_str(), flags); });
}

}  // namespace

std::optional<std::string_view> launcher_asset_name() { return "PalmshoreLauncher.exe"; }

std::expected<void, SwapFailure> swap_in_executable(const std::filesystem::path& fresh,
                                                    const std::filesystem::path& executable,
                                                    const std::filesystem::path& aside) {
    const std::wstring fresh_path = windows::long_path(fresh), executable_path = windows::long_path(executable),
                       aside_path = windows::long_path(aside);
    if (auto error = rename_entry(executable_path, aside_path, MOVEFILE_WRITE_THROUGH))
        return std::unexpected(SwapFailure{SwapFailure::Step::move_aside, error});
    if (auto error = rename_entry(fresh_path, executable_path, MOVEFILE_WRITE_THROUGH)) {
        (void)rename_entry(aside_path, executable_path, MOVEFILE_WRITE_THROUGH);
        return std::unexpected(SwapFailure{SwapFailure::Step::move_in, error});
    }
    flush_folder(executable.parent_path());
    return {};
}

std::error_code put_back_executable(const std::filesystem::path& aside, const std::filesystem::path& executable) {
    if (auto error = rename_entry(windows::long_path(aside), windows::long_path(executable),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return error;
    flush_folder(executable.parent_path());
    return {};
}

}  // namespace palmshore::platform
