/*
 * Starts a headless X server for GUI tests and drives it through Xlib. XvfbServer forks Xvfb and
 * learns its display number through a pipe. X11Client opens a display by name and works on it: it
 * finds top-level windows by title, reads their root-relative geometry, copies what the screen
 * shows inside them into an Image, sets resources, focus and atoms, reads the clipboard, and plays
 * the source side of an Xdnd file drop. Image keeps packed 8-bit RGB rows that can be box-averaged
 * down or written as PNG. eventually polls a condition until a time limit runs out.
 */
#include "gui/x11_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <stb_image_write.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace palmshore::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::string file_uri(const std::filesystem::path& path) {
    std::string uri = "file://";
    static const char digits[] = "0123456789ABCDEF";
    for (unsigned char c : path.string()) {
        // Slashes stay literal as path separators. Multibyte UTF-8 characters are encoded byte by
        // byte, so é (0xC3 0xA9) becomes %C3%A9.
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) uri += static_cast<char>(c);
        else uri += {'%', digits[c >> 4], digits[c & 15]};
    }
    return uri;
}

// Windows come and go while the tests look at them (a dialog closes, the launcher exits); a
// request about one that is gone must not end the test program, which is Xlib's default.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// The helpers die with the test program, however it ends, so that none is left running.
void die_with_parent() { ::prctl(PR_SET_PDEATHSIG, SIGKILL); }

// Counts the trailing zero bits of a colour mask, so that (value & mask) >> shift brings the
// channel down to the low bits. For example 0xFF0000 gives 16; a zero mask gives 0.
int channel_shift(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

// Forks Xvfb at width x height x 24, then reads its display number one byte at a time until a
// newline, end of file or 20 seconds. The constructor throws if no digits arrived.
XvfbServer::XvfbServer(int width, int height) {
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
    pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::close(pipe_fds[0]);
        ::setpgid(0, 0);
        die_with_parent();
        // The server's output is silenced. The pipe's write end is not close-on-exec, so Xvfb
        // inherits it under the number passed to -displayfd.
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::string fd = std::to_string(pipe_fds[1]);
        // -displayfd: the server picks a free display number and writes it to the pipe.
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                 "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    // Closing the parent's copy of the write end just above means read returns 0 once the child
    // exits, so the loop stops instead of waiting out the deadline.
    pid_ = child;
    std::string number;
    pollfd watch{pipe_fds[0], POLLIN, 0};
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        // The 200 ms poll timeout keeps the deadline checked. A poll error is treated like a
        // timeout.
        if (::poll(&watch, 1, 200) <= 0) continue;
        char c;
        ssize_t got = ::read(pipe_fds[0], &c, 1);
        if (got <= 0) break;
        if (c == '\n') break;
        number += c;
    }
    ::close(pipe_fds[0]);
    // The destructor never runs for a constructor that throws, so the started child is killed and
    // reaped here.
    if (number.empty()) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        throw std::runtime_error("Xvfb did not start");
    }
    // A server that wrote "1" gives the display name ":1".
    display_ = ":" + number;
}

// Only acts when pid_ holds a child. It sends SIGTERM to the whole group and reaps the leader.
XvfbServer::~XvfbServer() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

// Rows are packed with 3 bytes per pixel. For width 10, pixel (2, 1) starts at byte (1*10+2)*3 =
// 36. rgb.at throws std::out_of_range past the end of the buffer.
Pixel Image::at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb.at(i), rgb.at(i + 1), rgb.at(i + 2)};
}

// Each output channel is the rounded mean of a factor x factor block, so factor must be at least
// 1. Rows and columns left over from the integer division are dropped: width 5 with factor 2 gives
// width 2 and ignores column 4. A block sum of 3 over area 4 rounds to (3+2)/4 = 1.
Image Image::shrunk(int factor) const {
    Image small;
    small.width = width / factor;
    small.height = height / factor;
    small.rgb.resize(static_cast<std::size_t>(small.width) * small.height * 3);
    const int area = factor * factor;
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x)
            for (int channel = 0; channel < 3; ++channel) {
                int sum = 0;
                for (int dy = 0; dy < factor; ++dy)
                    for (int dx = 0; dx < factor; ++dx)
                        sum += rgb[(static_cast<std::size_t>(y * factor + dy) * width + x * factor + dx) * 3 + channel];
                small.rgb[(static_cast<std::size_t>(y) * small.width + x) * 3 + channel] =
                    static_cast<std::uint8_t>((sum + area / 2) / area);
            }
    return small;
}

// Parent directories are created first. The stride width*3 matches the packed rows.
void Image::save_png(const std::filesystem::path& path) const {
    std::filesystem::create_directories(path.parent_path());
    stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3);
}

// The error handler is process-wide and is installed before the connection exists, so errors on
// this display never abort the tests.
X11Client::X11Client(const std::string& display) {
    XSetErrorHandler(ignore_x_error);
    display_ = XOpenDisplay(display.c_str());
    if (display_ == nullptr) throw std::runtime_error("cannot open display " + display);
}

X11Client::~X11Client() { XCloseDisplay(display_); }

// Looks only at direct children of the root and compares their WM_NAME exactly. It returns the
// first match, or 0 when nothing matches or the query fails.
unsigned long X11Client::find_window(const std::string& title) {
    Window root = DefaultRootWindow(display_), parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return 0;
    unsigned long found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(display_, children[i], &name) && name != nullptr) {
            if (title == name) found = children[i];
            XFree(name);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

// On failure it returns a default WindowGeometry. The origin is translated to root coordinates so
// that capture and drop_files can work in screen positions.
WindowGeometry X11Client::geometry(unsigned long window) {
    WindowGeometry geometry;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return geometry;
    Window child;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &geometry.x, &geometry.y, &child);
    geometry.width = attributes.width;
    geometry.height = attributes.height;
    geometry.mapped = attributes.map_state == IsViewable;
    return geometry;
}

// Returns an empty Image when the window is unmapped, lies wholly off screen, or cannot be read.
// The size is clipped to the screen: at x = 1000 with width 100 on a 1024-wide screen, 24 columns
// are read.
Image X11Client::capture(unsigned long window) {
    WindowGeometry where = geometry(window);
    Image image;
    if (!where.mapped) return image;
    // Only what lies on the screen can be read.
    Screen* screen = DefaultScreenOfDisplay(display_);
    where.width = std::min(where.width, WidthOfScreen(screen) - std::max(where.x, 0));
    where.height = std::min(where.height, HeightOfScreen(screen) - std::max(where.y, 0));
    where.x = std::max(where.x, 0);
    where.y = std::max(where.y, 0);
    if (where.width <= 0 || where.height <= 0) return image;
    // From the root window: what the screen shows, whatever draws into the window.
    XImage* shot = XGetImage(display_, DefaultRootWindow(display_), where.x, where.y, where.width, where.height,
                             AllPlanes, ZPixmap);
    if (shot == nullptr) return image;
    image.width = where.width;
    image.height = where.height;
    image.rgb.resize(static_cast<std::size_t>(where.width) * where.height * 3);
    // With a red mask of 0xFF0000 the shift is 16, and the masked, shifted value is the red byte.
    const int red = channel_shift(shot->red_mask), green = channel_shift(shot->green_mask),
              blue = channel_shift(shot->blue_mask);
    for (int y = 0; y < where.height; ++y)
        for (int x = 0; x < where.width; ++x) {
            unsigned long value = XGetPixel(shot, x, y);
            std::uint8_t* out = &image.rgb[(static_cast<std::size_t>(y) * where.width + x) * 3];
            out[0] = static_cast<std::uint8_t>((value & shot->red_mask) >> red);
            out[1] = static_cast<std::uint8_t>((value & shot->green_mask) >> green);
            out[2] = static_cast<std::uint8_t>((value & shot->blue_mask) >> blue);
        }
    // Frees the XImage that XGetImage allocated. The pixels have already been copied into image.
    XDestroyImage(shot);
    return image;
}

// PropModeReplace overwrites the whole resource string. XSync makes sure the server holds it
// before a client started afterwards reads it.
void X11Client::set_resources(const std::string& resources) {
    // What xrdb writes: the RESOURCE_MANAGER property of the first screen's root window.
    XChangeProperty(display_, RootWindow(display_, 0), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
    XSync(display_, False);
}

// Interning with only_if_exists False creates the atom on the server. XSync makes that happen
// before this returns.
void X11Client::create_atom(const std::string& name) {
    XInternAtom(display_, name.c_str(), False);
    XSync(display_, False);
}

// Reads at most 64 items. Xlib hands back format-32 data as an array of long, hence the long*
// view. It returns an empty vector on failure, on a missing property or on other formats.
std::vector<long> X11Client::cardinal_property(unsigned long window, const std::string& name) {
    std::vector<long> values;
    Atom type;
    int format;
    unsigned long items, remaining;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, name.c_str(), False), 0, 64, False,
                           AnyPropertyType, &type, &format, &items, &remaining, &value) != Success)
        return values;
    if (value != nullptr && format == 32)
        values.assign(reinterpret_cast<long*>(value), reinterpret_cast<long*>(value) + items);
    if (value != nullptr) XFree(value);
    return values;
}

// XSync applies the focus change before the test goes on. RevertToParent sends focus to the parent
// if the window goes away.
void X11Client::focus(unsigned long window) {
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XSync(display_, False);
}

void X11Client::focus_nothing() {
    XSetInputFocus(display_, None, RevertToNone, CurrentTime);
    XSync(display_, False);
}

// Returns nullopt when the clipboard has no owner, the owner refuses UTF8_STRING, or no
// SelectionNotify arrives within 5 seconds. A 1x1 unmapped window serves as the requestor.
std::optional<std::string> X11Client::clipboard_text() {
    const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    const Atom property = XInternAtom(display_, "PALMSHORE_PASTE", False);
    if (XGetSelectionOwner(display_, clipboard) == None) return std::nullopt;
    Window requestor = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(display_, clipboard, utf8, property, requestor, CurrentTime);
    XFlush(display_);
    std::optional<std::string> text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        XEvent event;
        // The check does not block, so the loop waits on the connection's socket for up to 50 ms
        // between checks.
        if (!XCheckTypedWindowEvent(display_, requestor, SelectionNotify, &event)) {
            pollfd watch{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&watch, 1, 50);
            continue;
        }
        // A property of None means the owner refused the conversion.
        if (event.xselection.property == None) break;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* data = nullptr;
        // The length is counted in 32-bit units, so the limit of 1 << 24 allows far more text than
        // a test uses. Passing True deletes the property once it has been read.
        if (XGetWindowProperty(display_, requestor, property, 0, 1 << 24, True, AnyPropertyType, &type, &format, &items,
                               &left, &data) == Success &&
            data != nullptr) {
            text = std::string(reinterpret_cast<const char*>(data), items);
            XFree(data);
        }
        break;
    }
    XDestroyWindow(display_, requestor);
    XSync(display_, False);
    return text;
}

// Acts as the Xdnd source. It reads the target's version, capped at 5, and claims XdndSelection
// with a hidden window. It then sends Enter and Position, sends Drop after the first accepting
// Status, and serves uri-list requests. It returns true only when Finished arrives after an
// accepting Status.
bool X11Client::drop_files(unsigned long target, int x, int y, const std::vector<std::filesystem::path>& files) {
    auto atom = [&](const char* name) { return XInternAtom(display_, name, False); };
    const Atom aware = atom("XdndAware"), enter = atom("XdndEnter"), position = atom("XdndPosition"),
               status = atom("XdndStatus"), drop = atom("XdndDrop"), finished = atom("XdndFinished"),
               leave = atom("XdndLeave"), selection = atom("XdndSelection"), uri_list = atom("text/uri-list"),
               copy = atom("XdndActionCopy");

    // The target says which protocol version it speaks.
    Atom type;
    int format;
    unsigned long items, remaining;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(display_, target, aware, 0, 1, False, AnyPropertyType, &type, &format, &items, &remaining,
                           &value) != Success ||
        value == nullptr)
        return false;
    const long version = std::min<long>(5, *reinterpret_cast<Atom*>(value));
    XFree(value);

    std::string list;
    // Each URI is ended by CRLF, as text/uri-list requires.
    for (const auto& file : files) list += file_uri(file) + "\r\n";

    Window source = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display_, selection, source, CurrentTime);
    // Every Xdnd message carries the source window in data.l[0]. Flushing sends each one at once.
    auto send = [&](Atom message, long l1, long l2, long l3, long l4) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = display_;
        event.xclient.window = target;
        event.xclient.message_type = message;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(source);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(display_, target, False, NoEventMask, &event);
        XFlush(display_);
    };
    const WindowGeometry where = geometry(target);
    // The version goes in the high byte of l1. text/uri-list is offered as the first type, and the
    // bit for more than three types stays clear.
    send(enter, version << 24, static_cast<long>(uri_list), 0, 0);
    // x and y are relative to the target and are packed as root coordinates, x high and y low. A
    // window at (100, 50) with a drop at (10, 20) gives (110 << 16) | 70.
    send(position, 0, ((where.x + x) << 16) | (where.y + y), CurrentTime, static_cast<long>(copy));

    // Answer the target until it says it has finished, or give up.
    bool accepted = false, dropped = false, done = false;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!done && Clock::now() < deadline) {
        if (!XPending(display_)) {
            pollfd watch{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&watch, 1, 50);
            continue;
        }
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == ClientMessage && event.xclient.message_type == status) {
            // Bit 0 of the Status data means the target accepts. A refusal ends the loop, and
            // Leave is sent.
            accepted = (event.xclient.data.l[1] & 1) != 0;
            if (!accepted) break;
            // The target may send Status many times, but Drop is sent only once.
            if (!dropped) {
                send(drop, 0, CurrentTime, 0, 0);
                dropped = true;
            }
        } else if (event.type == SelectionRequest) {
            XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = display_;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            reply.xselection.property = None;
            // Only text/uri-list is served. Any other target gets property None, which means
            // refusal.
            if (request.target == uri_list) {
                XChangeProperty(display_, request.requestor, request.property, uri_list, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
                reply.xselection.property = request.property;
            }
            XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
            XFlush(display_);
        } else if (event.type == ClientMessage && event.xclient.message_type == finished) {
            done = true;
        }
    }
    // Leave lets the target drop its drag state when the drop did not finish.
    if (!done) send(leave, 0, 0, 0, 0);
    XDestroyWindow(display_, source);
    XFlush(display_);
    return done && accepted;
}

// Checks the condition every 50 ms until the limit, then once more after the deadline. A zero
// limit therefore evaluates it exactly once.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

}  // namespace palmshore::testing
