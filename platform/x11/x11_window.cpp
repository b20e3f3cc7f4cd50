/*
 * Creates one top-level window, describes it to the window manager by properties, and answers the
 * messages the manager sends back. The constructor makes the window, looks up the protocol atoms
 * and then writes the properties, so they are in place before a caller can get the window and map
 * it. Incoming client messages are matched against the same atoms. The display connection is
 * borrowed and has to outlive the window object. The check for a running manager needs no window,
 * so it can supply the constructor's `managed` argument.
 */
#include "x11/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/backend.h"
#include "core/program_icon.h"

namespace platform {

namespace {

Atom Intern(Display* display, const char* name) { return XInternAtom(display, name, False); }

void SetUtf8(Display* display, Window window, const char* property, const char* text) {
  XChangeProperty(display, window, Intern(display, property), Intern(display, "UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
}

void SetCardinals(Display* display, Window window, const char* property, const std::vector<long>& values) {
  // Format 32 properties are longs in Xlib's memory, whatever their size
  // on the wire.
  XChangeProperty(display, window, Intern(display, property), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
}

void SetAtoms(Display* display, Window window, const char* property, const std::vector<Atom>& atoms) {
  XChangeProperty(display, window, Intern(display, property), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
}

// The Motif hints window managers read for decorations: which functions
// and decorations the window has.
void SetMotifHints(Display* display, Window window, unsigned long functions, unsigned long decorations) {
  // The first field tells which of the others count: 1 and 2 make functions and decorations valid,
  // so a 0 there means none at all, not unspecified.
  const long hints[5] = {1 | 2, static_cast<long>(functions), static_cast<long>(decorations), 0, 0};
  const Atom property = Intern(display, "_MOTIF_WM_HINTS");
  XChangeProperty(display, window, property, property, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(hints), 5);
}

constexpr unsigned long kMotifMove = 4, kMotifClose = 32;
constexpr unsigned long kMotifBorder = 2, kMotifTitle = 8, kMotifMenu = 16;

}  // namespace

X11Window::X11Window(Display* display, const X11Visual& visual, const Rect& area, bool fullScreen, bool managed)
    : display_(display) {
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = 0;  // black, in any TrueColor visual
  // Border pixel and colormap are given explicitly because their defaults come from the parent:
  // with a visual or depth other than the root's, the server would refuse the window with
  // BadMatch.
  attributes.border_pixel = 0;
  attributes.colormap = visual.colormap != 0 ? visual.colormap : DefaultColormap(display, screen);
  attributes.event_mask =
      KeyPressMask | KeyReleaseMask | FocusChangeMask | KeymapStateMask | ExposureMask | StructureNotifyMask;
  attributes.override_redirect = fullScreen && !managed ? True : False;
  window_ = XCreateWindow(display, RootWindow(display, screen), area.left, area.top,
                          static_cast<unsigned>(area.right - area.left), static_cast<unsigned>(area.bottom - area.top),
                          0, visual.depth, InputOutput, visual.visual,
                          CWBackPixel | CWBorderPixel | CWColormap | CWEventMask | CWOverrideRedirect, &attributes);
  protocols_ = Intern(display, "WM_PROTOCOLS");
  deleteWindow_ = Intern(display, "WM_DELETE_WINDOW");
  ping_ = Intern(display, "_NET_WM_PING");
  SetHints(area, fullScreen, managed);
  // The arrow pointer over it.
  const Cursor arrow = XCreateFontCursor(display, XC_left_ptr);
  XDefineCursor(display, window_, arrow);
  XFreeCursor(display, arrow);
}

X11Window::~X11Window() { XDestroyWindow(display_, window_); }

void X11Window::SetHints(const Rect& area, bool fullScreen, bool managed) {
  Display* display = display_;
  XStoreName(display, window_, kWindowTitle);
  XSetIconName(display, window_, kWindowTitle);
  SetUtf8(display, window_, "_NET_WM_NAME", kWindowTitle);
  SetUtf8(display, window_, "_NET_WM_ICON_NAME", kWindowTitle);

  // The class both names the program, as its desktop entry does.
  XClassHint classHint{program_invocation_short_name, program_invocation_short_name};
  XSetClassHint(display, window_, &classHint);
  // Listing WM_DELETE_WINDOW makes a close request arrive as a message; without it a manager may
  // cut the program's connection instead.
  Atom protocols[] = {deleteWindow_, ping_};
  XSetWMProtocols(display, window_, protocols, 2);
  // The zeroed buffer and the length one short of it keep the name terminated even when it is cut
  // off.
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  char* hostList[] = {host};
  XTextProperty machine{};
  if (XStringListToTextProperty(hostList, 1, &machine) != 0) {
    XSetWMClientMachine(display, window_, &machine);
    XFree(machine.value);
  }
  SetCardinals(display, window_, "_NET_WM_PID", {static_cast<long>(getpid())});
  SetAtoms(display, window_, "_NET_WM_WINDOW_TYPE", {Intern(display, "_NET_WM_WINDOW_TYPE_NORMAL")});

  XWMHints hints{};
  hints.flags = InputHint | StateHint;
  hints.input = True;
  hints.initial_state = NormalState;
  XSetWMHints(display, window_, &hints);

  XSizeHints size{};
  size.flags = PPosition | USPosition | PWinGravity;
  size.x = area.left;
  size.y = area.top;
  // The client area, not the frame around it, where the window was put.
  size.win_gravity = StaticGravity;
  // An area of 800 x 600 gives 800 x 600 as both limits, so the window cannot be resized. Full
  // screen sets no limits, which could keep the manager from fitting it to the output.
  if (!fullScreen) {
    size.flags |= PMinSize | PMaxSize;
    size.min_width = size.max_width = area.right - area.left;
    size.min_height = size.max_height = area.bottom - area.top;
  }
  XSetWMNormalHints(display, window_, &size);

  if (fullScreen) {
    SetMotifHints(display, window_, 0, 0);
    // The window is not mapped yet, so the state is written straight into the property; on a
    // mapped window it would take a message to the root window.
    if (managed) SetAtoms(display, window_, "_NET_WM_STATE", {Intern(display, "_NET_WM_STATE_FULLSCREEN")});
    SetCardinals(display, window_, "_NET_WM_BYPASS_COMPOSITOR", {1});
  } else {
    SetMotifHints(display, window_, kMotifMove | kMotifClose, kMotifBorder | kMotifTitle | kMotifMenu);
  }

  const std::span<const IconImage> icons = ProgramIcons();
  if (!icons.empty()) {
    std::vector<long> data;
    // All sizes go into one property, one after another: width, height, then the pixels by rows. A
    // 16 x 16 icon takes 2 + 256 = 258 items, each pixel in a long of its own.
    for (const IconImage& icon : icons) {
      data.push_back(icon.width);
      data.push_back(icon.height);
      data.insert(data.end(), icon.argb, icon.argb + static_cast<std::size_t>(icon.width) * icon.height);
    }
    SetCardinals(display, window_, "_NET_WM_ICON", data);
  }
}

bool X11Window::Handle(const XClientMessageEvent& message) {
  if (message.message_type != protocols_ || message.format != 32) return false;
  const Atom protocol = static_cast<Atom>(message.data.l[0]);
  if (protocol == ping_) {
    // Still alive: the ping goes back to the root window.
    XClientMessageEvent pong = message;
    const Window root = DefaultRootWindow(display_);
    // Only the window field changes: the data goes back as it came, so the manager can match the
    // answer to its ping.
    pong.window = root;
    XSendEvent(display_, root, False, SubstructureNotifyMask | SubstructureRedirectMask,
               reinterpret_cast<XEvent*>(&pong));
  }
  // The close request (WM_DELETE_WINDOW) is ignored on purpose.
  return true;
}

bool WindowManagerRuns(Display* display) {
  // Reads one window id from the property of `of`. `found` is set only when type, format and count
  // all fit; `data` is freed either way, since Xlib may hand out memory for a property that does
  // not fit.
  const auto supportingWindow = [&](Window of, Window& found) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool read = XGetWindowProperty(display, of, Intern(display, "_NET_SUPPORTING_WM_CHECK"), 0, 1, False,
                                         XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                      type == XA_WINDOW && format == 32 && count == 1;
    if (read) found = static_cast<Window>(*reinterpret_cast<long*>(data));
    if (data != nullptr) XFree(data);
    return read;
  };
  // The second lookup runs only after the first has filled `check`. If the root names window 5 and
  // window 5 names itself, a manager runs; if 5 names another window or none, the answer is false.
  Window check = 0, again = 0;
  // The manager's window names itself too, unless it is a leftover of one
  // that went away.
  return supportingWindow(DefaultRootWindow(display), check) && supportingWindow(check, again) && again == check;
}

}  // namespace platform
