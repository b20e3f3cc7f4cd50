// The Wayland backend (backend.h): a native client of the compositor,
// showing the compositor's frames through shared-memory buffers. The Linux
// build opens it where WAYLAND_DISPLAY reaches a compositor (see
// platform/linux/open_backend.cpp), X11 otherwise.
//
// The contract's items (backend.h) on Wayland:
//  [x] Depth 0: an 800 x 600 window titled "Demo", a close box only, not resizable.
//      (Content that states its one size, min = max, so tiling compositors
//      float it; the title bar from the compositor (xdg-decoration) or,
//      where it leaves it to the client or offers none, libdecor's plugin.
//      On a scaled output the window keeps its apparent size, each picture
//      pixel a sharp block at whole scales, filtered at others.)
//  [ ] The window's client area at (32, 32).
//      Not on this place, because the compositor places windows: a client
//      cannot.
//  [ ] Full screen in the asked mode (32, 24 or 16 bits, the refresh nearest the asked one).
//      Not on this place, because a client cannot switch display modes.
//  [x] Full screen without that mode: the desktop's size, the picture fitted, aspect kept, centred on black.
//      (xdg_toplevel.set_fullscreen, at the output's size.)
//  [ ] The display's mode back on every way out.
//      Not on this place, because it never changes it.
//  [x] Both buffers black at the start.
//  [ ] The arrow pointer shown; in full screen, moved to the centre.
//      Not on this place in full screen, because a client cannot move the
//      pointer: it is hidden over the picture there. Over the window, the
//      cursor theme's arrow (or libwayland-cursor's own).
//  [x] Every frame shown exactly as the compositor made it, only what changed put.
//      (ShmScreen: drawn in the shared-memory buffers at scale 1, never one
//      the compositor holds; wl_surface.damage_buffer.)
//  [x] Paced flips wait for the vertical blank (VsyncOffered).
//      (The surface's frame callback; a hidden surface that gets none keeps
//      its own pace.)
//  [x] Now: the monotonic clock in nanoseconds; waits wake at their deadline or at an event.
//  [x] Keys in virtual-key numbers: presses with the platform's auto-repeat flag, releases.
//      (libxkbcommon, in any order of keymap, enter and modifiers events;
//      the compositor's key repeat is never a press.)
//  [x] The focus lost, and gained with the keys down at that moment (also once at open).
//  [ ] A full-screen display lost (a task switch minimised it) and back.
//      Not on this place, because xdg-shell tells a client nothing of the
//      kind before its version 6: a hidden surface just stops getting frame
//      callbacks.
//  [x] The display gone for good (its server went away) ends the run with one line.
//      (Also a protocol error; at any request, start-up included.)
//  [x] Termination requests (signals, a console's Ctrl+C, the session ending) end the run with 128 + the signal.
//  [x] The close request (the close box, Alt+F4) is ignored.
//  [x] Failures said as a DisplayError (display_error.h), never in the platform's words.
#pragma once

#include <memory>

#include "core/backend.h"

namespace platform {

class WaylandBackend : public Backend {
 public:
  // Opens `mode` on the compositor that WAYLAND_DISPLAY names. Null, with
  // `error` set, when it cannot; `reached` says whether a compositor
  // answered at all (a desktop may then try X11).
  static std::unique_ptr<WaylandBackend> Open(const GraphicsMode& mode, BackendEvents& events,
                                              DisplayError& error, bool& reached);
  ~WaylandBackend() override;
  WaylandBackend(const WaylandBackend&) = delete;
  WaylandBackend& operator=(const WaylandBackend&) = delete;

  // Backend
  Screen& FrameScreen() override;
  bool VsyncOffered() const override;
  Nanos Now() override;
  void PumpEvents(Nanos deadline) override;
  // The compositor has shown the last commit (its frame callback).
  void WaitUntilPresented() override;

  struct State;

 private:
  explicit WaylandBackend(std::unique_ptr<State> state);
  // The backend on an opened state, its connection's failure reported.
  static std::unique_ptr<WaylandBackend> Opened(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace platform
