// The X11 backend (backend.h): an SDL2 window or full-screen display on
// X11, the compositor's frames put into it as images (X11Screen); on SDL's
// offscreen driver, for the tests and benchmarks only, through OpenGL
// (GlPresenter). Wayland has a backend of its own (platform/wayland);
// platform/linux/open_backend.cpp chooses.
//
// What it provides:
//  [x] Exact pixels: frames are shown 1:1 as the compositor made them; a
//      full screen without the asked mode shows them scaled to fit,
//      aspect kept, centred on black.
//  [x] X11: the client area at (32, 32), 800 x 600, only a close box.
//  [x] X11: full-screen display modes: the asked size at 32, 24 or 16 bits,
//      refresh nearest the asked rate; the desktop mode back at the end.
//  [x] Keys held when the window opens or gets the focus reported as held,
//      on X11 from the server's own events (X11Keyboard), in their order.
//  [x] Vertical-blank presents where the display offers them (the core
//      paces by software otherwise).
//  [x] Waits: on X11 asleep on the server's connection until its next
//      event or the deadline, to the nanosecond (SDL's wait on the
//      offscreen driver).
//  [x] Only changed parts presented: X11's puts of the changed
//      rectangles, the offscreen driver's pbuffer.
//  [x] The close request is ignored; SIGINT, SIGTERM and SIGHUP end the run
//      with 128 + the signal.
//  [x] A display that goes away (the X server) ends the run at once with
//      one line saying so.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/backend.h"
#include "x11/gl_surface.h"

union SDL_Event;

namespace platform {

class X11Backend : public Backend {
 public:
  // Opens the window, or returns null and says why in `error`.
  static std::unique_ptr<X11Backend> Open(const GraphicsMode& mode, const BackendOptions& options,
                                              BackendEvents& events, DisplayError& error);
  ~X11Backend() override;
  X11Backend(const X11Backend&) = delete;
  X11Backend& operator=(const X11Backend&) = delete;

  // Backend
  Screen& FrameScreen() override;
  bool VsyncOffered() const override { return vsyncOffered_; }
  Nanos Now() override;
  void PumpEvents(Nanos deadline) override;
  std::vector<uint32_t> ReadShown() override { return ReadScreen(); }
  // The X server has done the puts; OpenGL has finished the drawing.
  void WaitUntilPresented() override;

  // For tests and benchmarks: the SDL video driver in use, the window's
  // GL surface, what the screen shows.
  std::string VideoDriver() const;
  GlSurface& Surface();
  std::vector<uint32_t> ReadScreen();
  int ScreenWidth() const;
  // Whether an X11 window's frames go through shared memory.
  bool SharedMemory() const;

 private:
  struct Impl;
  X11Backend(const GraphicsMode& mode, BackendEvents& events, std::unique_ptr<Impl> impl);
  void Handle(const SDL_Event& event);
  // Without an X11Keyboard: reports the keys down now (as SDL and, on X11,
  // the server know them) as held when the focus came.
  void ReportKeysHeldNow();
  void SetDisplayLost(bool lost);
  // The display no longer shows the last frame: the next present puts all.
  void ForgetShownPicture();
  void CheckConnection();
  // Waits towards `deadline` for SDL's events, on a window that is not X11's.
  void WaitWithoutConnection(Nanos deadline);

  GraphicsMode mode_;
  BackendEvents& events_;
  std::unique_ptr<Impl> impl_;
  bool vsyncOffered_ = false;
  bool displayLost_ = false;  // full screen, minimised away
};

// The virtual-key number of an SDL key code, or -1 for keys without one.
int VirtualKeyFor(int32_t sdlKeycode);

}  // namespace platform
