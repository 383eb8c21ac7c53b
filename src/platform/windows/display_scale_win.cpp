// Windows side of platform/desktop.h: the monitor's DPI. The manifest declares per-monitor DPI
// awareness, so Windows gives every monitor's own value and never stretches the window.
#include <windows.h>

#include "platform/desktop.h"

namespace palmshore::platform {
namespace {

// GetDpiForMonitor lives in shcore.dll (Windows 8.1 and later), which is not among the DLLs that
// every process loads: it is looked up in System32 only, never beside the launcher.
using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

GetDpiForMonitorFunction monitor_dpi_function() {
    static const GetDpiForMonitorFunction function = [] {
        HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (shcore == nullptr) return GetDpiForMonitorFunction{};
        return reinterpret_cast<GetDpiForMonitorFunction>(
            reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
    }();
    return function;
}

}  // namespace

double desktop_scale(int x, int y) {
    UINT dpi_x = 0, dpi_y = 0;
    HMONITOR monitor = MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST);
    constexpr int effective_dpi = 0;  // MDT_EFFECTIVE_DPI: the user's scaling setting
    if (auto function = monitor_dpi_function();
        function != nullptr && monitor != nullptr && SUCCEEDED(function(monitor, effective_dpi, &dpi_x, &dpi_y)) &&
        dpi_x > 0)
        return dpi_x / 96.0;
    // Before Windows 8.1: one DPI for the whole desktop.
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return 1.0;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

}  // namespace palmshore::platform
