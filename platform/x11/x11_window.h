// The program's window on X11 and what it tells the window manager, as the
// ICCCM and EWMH say: its title "Demo" (WM_NAME and _NET_WM_NAME), its
// class and process (WM_CLASS, _NET_WM_PID with WM_CLIENT_MACHINE), its
// icon (_NET_WM_ICON), the close request taken (WM_DELETE_WINDOW, which
// the programs ignore) and pings answered (_NET_WM_PING).
//  - A window: its client area at (32, 32), where the manager keeps it
//    (StaticGravity), its one size (min = max), a title bar with only a
//    close box (_MOTIF_WM_HINTS).
//  - Full screen: the output's area, _NET_WM_STATE_FULLSCREEN and no
//    decorations where a manager runs; where none does, a window no
//    manager would take (override-redirect), raised, with the focus.
#pragma once

#include <X11/Xlib.h>

#include "core/damage_region.h"

namespace platform {

// The visual frames are shown in, and its colormap.
struct X11Visual {
  Visual* visual = nullptr;
  int depth = 0;
  Colormap colormap = 0;  // of the visual's own, where it is not the default
};

class X11Window {
 public:
  // Creates (does not map) a window of `visual` over `area`, full screen
  // or not; `managed`: a window manager runs.
  X11Window(Display* display, const X11Visual& visual, const Rect& area, bool fullScreen, bool managed);
  ~X11Window();
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

  Window Get() const { return window_; }
  // Answers what the window manager sends: true for its messages (the close
  // request, ignored; a ping, answered).
  bool Handle(const XClientMessageEvent& message);

 private:
  void SetHints(const Rect& area, bool fullScreen, bool managed);

  Display* display_;
  Window window_ = 0;
  Atom protocols_, deleteWindow_, ping_;
};

// Whether a window manager runs (EWMH's _NET_SUPPORTING_WM_CHECK names a
// window that exists).
bool WindowManagerRuns(Display* display);

}  // namespace platform
