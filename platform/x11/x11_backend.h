// The X11 backend (backend.h): a native X11 client on Xlib and its
// extensions (XKB for keys, MIT-SHM for frames, RandR for modes), written
// from the X protocol, the ICCCM and EWMH. Wayland has a backend of its own
// (platform/wayland); platform/linux/open_backend.cpp chooses.
//
// The contract's items (backend.h) on X11:
//  [x] Depth 0: an 800 x 600 window titled "Demo", a close box only, not resizable.
//      (WM_NAME and _NET_WM_NAME, min = max size hints, _MOTIF_WM_HINTS;
//      WM_CLASS, _NET_WM_PID and the package's icon as _NET_WM_ICON.)
//  [x] The window's client area at (32, 32).
//      (USPosition with StaticGravity: the manager keeps the client area there.)
//  [x] Full screen in the asked mode (32, 24 or 16 bits, the refresh nearest the asked one).
//      (RandR on the output it is shown on; _NET_WM_STATE_FULLSCREEN under a
//      window manager, the keyboard grabbed without one.)
//  [x] Full screen without that mode: the desktop's size, the picture fitted, aspect kept, centred on black.
//  [x] The display's mode back on every way out.
//      (The server's configuration from before the switch, exactly: the
//      output's mode, position and rotation, the screen's size.)
//  [x] Both buffers black at the start.
//  [x] The arrow pointer shown; in full screen, moved to the centre.
//  [x] Every frame shown exactly as the compositor made it, only what changed put.
//      (X11Screen: MIT-SHM images, or plain ones on a remote display, in the
//      window's own format: drawn in place at 24 and 32 bits, converted at
//      15, 16 and 30. A server with no TrueColor visual is refused.)
//  [ ] Paced flips wait for the vertical blank (VsyncOffered).
//      Not on this place, because an X11 window without OpenGL has no
//      vertical blank to wait for: the core paces by software.
//  [x] Now: the monotonic clock in nanoseconds; waits wake at their deadline or at an event.
//      (Asleep on the connection's socket, to the nanosecond.)
//  [x] Keys in virtual-key numbers: presses with the platform's auto-repeat flag, releases.
//      (X11Keyboard: the server's events in its order, XKB's detectable
//      auto-repeat.)
//  [x] The focus lost, and gained with the keys down at that moment (also once at open).
//  [x] A full-screen display lost (a task switch minimised it) and back.
//      (The focus lost to another window minimises it and puts the mode back.)
//  [x] The display gone for good (its server went away) ends the run with one line.
//      (X11Display: also a window destroyed by another client, a refused
//      request; from the first request on.)
//  [x] Termination requests (signals, a console's Ctrl+C, the session ending) end the run with 128 + the signal.
//  [x] The close request (the close box, Alt+F4) is ignored.
//      (WM_DELETE_WINDOW; _NET_WM_PING answered.)
//  [x] Failures said as a DisplayError (display_error.h), never in the platform's words.
#pragma once

#include <memory>

#include "core/backend.h"

namespace platform {

class X11Backend : public Backend {
 public:
  // Opens the window (or, with options.hostWindow, draws into that one),
  // or returns null and says why in `error`.
  static std::unique_ptr<X11Backend> Open(const GraphicsMode& mode, const BackendOptions& options,
                                          BackendEvents& events, DisplayError& error);
  ~X11Backend() override;
  X11Backend(const X11Backend&) = delete;
  X11Backend& operator=(const X11Backend&) = delete;

  // Backend
  Screen& FrameScreen() override;
  bool VsyncOffered() const override { return false; }
  Nanos Now() override { return MonotonicNow(); }
  void PumpEvents(Nanos deadline) override;
  void Close(int exitCode) override;
  // The X server has done every put.
  void WaitUntilPresented() override;
  std::vector<uint32_t> ReadShown() override;

  struct State;

 private:
  explicit X11Backend(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace platform
