// Windows side of platform/console.h: the launcher is a window program, so a console command
// borrows the console of the shell that started it.
#include "platform/console.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/windows/console_text.h"

namespace palmshore::platform {
namespace {

// Gives the C runtime's descriptor `descriptor` (1 or 2) a handle when it has none. A window
// program's runtime starts with no handle behind descriptors 1 and 2 unless its parent handed it
// some (a redirection, or PalmshoreLauncher.com handing on its own); the descriptor number is
// there all the same, so only the handle behind it tells.
void bind_descriptor(int descriptor, DWORD standard) {
    const intptr_t bound = _get_osfhandle(descriptor);
    if (bound != -1 && bound != -2) return;
    HANDLE handle = GetStdHandle(standard);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        // Read access too: GetConsoleMode, by which write_text tells a console, needs it.
        handle = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return;
        SetStdHandle(standard, handle);
    }
    // The runtime closes what it owns; it gets a duplicate, so the standard handle stays.
    HANDLE own = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return;
    const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(own), _O_WRONLY);
    if (opened < 0) {
        CloseHandle(own);
        return;
    }
    if (opened != descriptor) {
        _dup2(opened, descriptor);
        _close(opened);
    }
}

// What each stream's last piece of text left unfinished (console_text.h).
struct PendingText {
    std::mutex lock;
    std::string out, err;
};
PendingText pending;

}  // namespace

void attach_parent_console() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    // Streams that were redirected to a file or pipe already work; only the missing ones are bound.
    bind_descriptor(1, STD_OUTPUT_HANDLE);
    bind_descriptor(2, STD_ERROR_HANDLE);
}

void survive_closed_output() {}

void write_text(std::FILE* stream, std::string_view utf8) {
    std::fflush(stream);
    const int descriptor = _fileno(stream);
    const auto handle = descriptor >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)) : INVALID_HANDLE_VALUE;
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console: a file or a pipe keeps the UTF-8 bytes.
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
        std::fwrite(utf8.data(), 1, utf8.size(), stream);
        std::fflush(stream);
        return;
    }
    std::wstring wide;
    {
        std::lock_guard hold(pending.lock);
        wide = windows::console_piece(stream == stderr ? pending.err : pending.out, utf8);
    }
    std::wstring_view left = wide;
    while (!left.empty()) {
        // Older consoles refuse one large write; a chunk never ends between the halves of a pair.
        std::size_t count = std::min<std::size_t>(left.size(), 8192);
        if (count < left.size() && left[count - 1] >= 0xD800 && left[count - 1] <= 0xDBFF) --count;
        DWORD written = 0;
        if (!WriteConsoleW(handle, left.data(), static_cast<DWORD>(count), &written, nullptr) || written == 0) return;
        left.remove_prefix(std::min<std::size_t>(written, left.size()));
    }
}

}  // namespace palmshore::platform
