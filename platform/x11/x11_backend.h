// The X11 backend (backend.h): a native X11 client on Xlib and its
// extensions (XKB for keys, MIT-SHM for frames, RandR for modes), written
// from the X protocol, the ICCCM and EWMH. Wayland has a backend of its own
// (platform/wayland); platform/linux/open_backend.cpp chooses.
//
// Every backend provides (backend.h):
//  [x] OpenBackend: a display for a GraphicsMode. Depth 0: a window "Demo"
//      with a close box only, not resizable, its client area at (32, 32)
//      (StaticGravity). Full screen: the output switched with RandR to the
//      asked size (32, 24 or 16 bits, the refresh nearest the asked one),
//      or, where the server cannot, the output's size with the picture
//      fitted; _NET_WM_STATE_FULLSCREEN under a window manager, the
//      keyboard grabbed without one; the pointer moved to the centre. Both
//      buffers start black and the arrow pointer is shown. The visual is a
//      TrueColor one (the default where it is; else the deepest, with a
//      colormap of its own); a server with none is refused in one line.
//  [x] A Screen: frames shown exactly as the compositor made them (X11Screen:
//      shared-memory images, or plain ones on a remote display), drawn in
//      place at 24 and 32 bits, converted at 16 and 30, each changed
//      rectangle one put. [ ] No vertical blank to wait for: paced flips
//      are the core's (VsyncOffered is false).
//  [x] Now: CLOCK_MONOTONIC, to the nanosecond.
//  [x] PumpEvents: the server's events in its order (X11Keyboard: keys,
//      repeats, focus with the keys down then); waits asleep on the
//      connection until its next event or the deadline, to the
//      nanosecond; a full screen that loses the focus is minimised and its
//      mode put back (display lost), and back when it is shown again; the
//      server gone, the window destroyed or a request refused end the run
//      with one line (X11Display); SIGINT, SIGTERM and SIGHUP (linux_common).
//  [x] The close request (WM_DELETE_WINDOW) is ignored; pings answered.
//  [x] Close: the server's configuration from before the switch put back
//      exactly, on every way out.
#pragma once

#include <memory>

#include "core/backend.h"

namespace platform {

class X11Backend : public Backend {
 public:
  // Opens the window, or returns null and says why in `error`.
  static std::unique_ptr<X11Backend> Open(const GraphicsMode& mode, BackendEvents& events, DisplayError& error);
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
