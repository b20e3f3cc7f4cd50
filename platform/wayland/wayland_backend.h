// The Wayland backend (backend.h): a native client of the compositor,
// showing the compositor's frames through shared-memory buffers. The Linux
// build opens it where WAYLAND_DISPLAY reaches a compositor (see
// platform/linux/open_backend.cpp), X11 otherwise.
//
// What it provides on Wayland:
//  [x] Exact pixels: frames 1:1 on an output of scale 1; on a scaled
//      output (wl_output scale, or fractional-scale-v1 with a viewport
//      where offered) the window keeps its apparent size and each picture
//      pixel becomes a sharp block at whole scales (filtered at others).
//  [x] The window: title "Demo", 800 x 600 of content that states its one
//      size (min = max, so tiling compositors float it), a title bar with a
//      close box from the compositor (xdg-decoration) or, where the
//      compositor leaves it to the client or offers no xdg-decoration,
//      drawn by libdecor's plugin. The close request is ignored.
//  [ ] The window at (32, 32): the compositor places windows; a client
//      cannot.
//  [x] Full screen (xdg_toplevel.set_fullscreen) at the output's size, the
//      picture scaled to fit, aspect kept, centred on black; the pointer
//      hidden over it. No display modes: a client cannot switch them.
//  [x] Only what changed is copied into a buffer the compositor does not
//      hold (two or more, reused in step with the core's frames) and
//      announced with wl_surface.damage_buffer.
//  [x] Paced presents wait for the surface's frame callback; a hidden
//      surface that gets none keeps its own pace.
//  [x] Keys through libxkbcommon, in any order of keymap, enter and
//      modifiers events: keys down at enter are held, not pressed; leave
//      is focus lost; no key repeat is a press.
//  [x] The arrow pointer over the window (the cursor theme, or
//      libwayland-cursor's own arrow).
//  [x] SIGINT, SIGTERM and SIGHUP end the run with 128 + the signal; a
//      compositor that goes away (or a protocol error) ends it at once with
//      one line saying the display was lost.
//  [ ] A full-screen display lost and back: xdg-shell tells a client
//      nothing of the kind before its version 6; a hidden surface just
//      stops getting frame callbacks.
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
