// A real X display for the window tests: an Xvfb server of the test's own, and a client that finds
// the launcher's window, reads its pixels back, gives it the focus and drops files on it the way a
// file manager does (the XDND protocol).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace palmshore::testing {

class XvfbServer {
public:
    // A new server on a free display number with one screen of that many pixels; throws when Xvfb
    // cannot start.
    explicit XvfbServer(int width = 1280, int height = 800);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& display() const { return display_; }

private:
    int pid_ = -1;
    std::string display_;
};

struct Pixel {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Pixel&) const = default;
};

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;

    Pixel at(int x, int y) const;
    // The image at 1 / `factor` of its size, each pixel the mean of the block it covers.
    Image shrunk(int factor) const;
    void save_png(const std::filesystem::path& path) const;
};

struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;  // on the screen
    bool mapped = false;
};

class X11Client {
public:
    explicit X11Client(const std::string& display);
    ~X11Client();
    X11Client(const X11Client&) = delete;
    X11Client& operator=(const X11Client&) = delete;

    // The first top-level window with this title, or 0.
    unsigned long find_window(const std::string& title);
    WindowGeometry geometry(unsigned long window);
    // The window's pixels as they are on the screen.
    Image capture(unsigned long window);
    // Sets the desktop's X resources (what xrdb loads), such as "Xft.dpi:\t192\n".
    void set_resources(const std::string& resources);
    // Makes the atom exist on the server. A bare server has none of the window manager's atoms,
    // and SDL writes its hints (the borderless window's decorations) only when they exist.
    void create_atom(const std::string& name);
    // A property of 32-bit items (_MOTIF_WM_HINTS, _NET_WM_PID...); empty when the window has none.
    std::vector<long> cardinal_property(unsigned long window, const std::string& name);
    void focus(unsigned long window);
    void focus_nothing();
    // Drops `files` at (x, y) inside the window; true when the window took the drop and said so.
    bool drop_files(unsigned long window, int x, int y, const std::vector<std::filesystem::path>& files);
    // What a paste would give: the clipboard's text as UTF-8, asked of its owner the way an editor
    // asks; nothing when no program owns the clipboard or the owner does not answer.
    std::optional<std::string> clipboard_text();

private:
    _XDisplay* display_ = nullptr;
};

// Polls `condition` until it holds or `limit` has passed.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace palmshore::testing
