// POSIX side of platform/desktop.h: the display scale from the X server's Xft.dpi resource, the
// one every X toolkit reads for its own scale (GNOME and KDE write it from their scaling settings).
#include "platform/desktop.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace palmshore::platform {
namespace {

// The resource database is the server's RESOURCE_MANAGER property, read when a connection opens;
// a short connection of our own reads the same server the window is on.
double read_xft_scale() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return 1.0;
    Display* display = XOpenDisplay(name);
    if (display == nullptr) return 1.0;
    double scale = 1.0;
    if (const char* dpi = XGetDefault(display, "Xft", "dpi"); dpi != nullptr) {
        char* end = nullptr;
        const double value = std::strtod(dpi, &end);
        // Beyond 4x (384 dpi) it is a typing slip, not a screen.
        if (end != dpi && value >= 48.0 && value <= 384.0) scale = value / 96.0;
    }
    XCloseDisplay(display);
    return scale;
}

}  // namespace

double desktop_scale(int, int) {
    // One value for the whole X screen; it is read once, since a running desktop that changes it
    // asks its applications to restart anyway.
    static const double scale = read_xft_scale();
    return scale;
}

}  // namespace palmshore::platform
