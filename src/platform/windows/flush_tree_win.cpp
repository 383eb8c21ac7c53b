// Windows side of flush_tree_to_disk (platform/files.h): FlushFileBuffers on every file.
#include <windows.h>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/windows/long_path.h"
#include "platform/windows/read_only.h"
#include "platform/windows/win_text.h"

namespace palmshore::platform {
namespace fs = std::filesystem;

namespace {

HANDLE open_for_flushing(const std::wstring& path) {
    // FlushFileBuffers needs write access. Sharing everything lets the flush go on while an
    // indexer or an antivirus looks at the new file.
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::error_code flush_file(const fs::path& path) {
    const std::wstring long_form = windows::long_path(path);
    HANDLE file = open_for_flushing(long_form);
    // A read-only file refuses write access; the unpacker makes one of every archive entry
    // without a write bit.
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        windows::clear_read_only(long_form);
        file = open_for_flushing(long_form);
    }
    if (file == INVALID_HANDLE_VALUE) return windows::last_error();
    std::error_code error;
    if (!FlushFileBuffers(file)) error = windows::last_error();
    CloseHandle(file);
    return error;
}

}  // namespace

std::expected<void, FlushFailure> flush_tree_to_disk(const fs::path& folder) {
    auto entries = list_folder(folder);
    if (!entries) return std::unexpected(FlushFailure{folder, entries.error()});
    for (const FolderEntry& entry : *entries) {
        const fs::path path = folder / entry.name;
        // A junction or directory link is the link's own entry; what it points at is not ours.
        if (entry.kind == EntryKind::link) continue;
        if (entry.kind == EntryKind::folder) {
            if (auto flushed = flush_tree_to_disk(path); !flushed) return flushed;
        } else if (auto failed = flush_file(path)) {
            return std::unexpected(FlushFailure{path, failed});
        }
    }
    return {};
}

}  // namespace palmshore::platform
