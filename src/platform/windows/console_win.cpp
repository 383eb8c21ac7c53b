// Windows side of platform/console.h: the launcher is a window program, so a console command
// borrows the console of the shell that started it.
#include "platform/console.h"

#include <windows.h>
#include <io.h>

#include <algorithm>
#include <cstdio>

#include "platform/windows/win_text.h"

namespace palmshore::platform {

void attach_parent_console() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    // Streams that were redirected to a file or pipe already work; only rebind the missing ones.
    if (GetStdHandle(STD_OUTPUT_HANDLE) == nullptr || _fileno(stdout) < 0) {
        FILE* stream = nullptr;
        freopen_s(&stream, "CONOUT$", "w", stdout);
    }
    if (GetStdHandle(STD_ERROR_HANDLE) == nullptr || _fileno(stderr) < 0) {
        FILE* stream = nullptr;
        freopen_s(&stream, "CONOUT$", "w", stderr);
    }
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
    const std::wstring wide = windows::widen(utf8);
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
