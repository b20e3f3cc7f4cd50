// The desktop backend: an SDL2 window (or full-screen display) showing the
// compositor's frames through OpenGL, its keyboard, and its event pump, on
// X11 or Wayland (Wayland first where a desktop offers both; SDL_VIDEODRIVER
// chooses otherwise).
//
// What it provides on the desktop:
//  [x] Exact pixels: frames are shown 1:1 as the compositor made them; a
//      full screen without the asked mode shows them scaled to fit,
//      aspect kept, centred on black.
//  [x] X11: the client area at (32, 32), 800 x 600, only a close box.
//  [ ] Wayland: the compositor places windows; a client cannot. Title bar
//      and close box drawn by libdecor's plugin.
//  [x] X11: full-screen display modes: the asked size at 32, 24 or 16 bits,
//      refresh nearest the asked rate; the desktop mode back at the end.
//  [ ] Wayland: no mode switching; full screen at the desktop's size, scaled.
//  [x] Keys held when the window opens or gets the focus are ignored until
//      released; presses not yet queried are forgotten when it loses it.
//  [x] Paced flips by the vertical blank where the display offers it,
//      otherwise by software (see FlipPacer).
//  [x] Only changed parts presented where the display allows: X11's
//      GLX_MESA_copy_sub_buffer, the offscreen driver's pbuffer, Wayland's
//      EGL damage swaps with buffer age (not offered by software EGL).
//  [x] The close request is ignored; SIGINT, SIGTERM, SIGHUP end the loop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clock.h"
#include "gl_surface.h"
#include "graphics.h"
#include "keyboard.h"
#include "renderer.h"

union SDL_Event;

namespace platform {

struct WindowOptions {
  // Draw with SDL's offscreen video driver (OpenGL without a display): for
  // tests and benchmarks. Programs never ask for it, and SDL's quiet
  // fallback to it when no display is reachable is refused, so a program
  // without a display fails instead of running on invisibly.
  bool offscreen = false;
};

class Window : public Screen, public Keyboard, public GlSurface {
 public:
  // Opens the window, or returns null and says why in `error`.
  static std::unique_ptr<Window> Open(const GraphicsMode& mode, const WindowOptions& options,
                                      std::string& error);
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  std::string VideoDriver() const;

  // Told when a full-screen display is lost and when it is back.
  void SetDisplayListener(DisplayListener* listener) { displayListener_ = listener; }

  // Screen
  void Show(const uint32_t* rgba, int width, int height, const Rect& changed, bool vsync) override;
  // Keyboard: both handle pending events first.
  int KeyHit(int key) override;
  bool KeyDown(int key) override;
  // GlSurface
  int DrawableWidth() const override;
  int DrawableHeight() const override;
  bool VsyncOffered() const override { return vsyncOffered_; }
  void SwapBuffers(bool vsync) override;

  // Handles every pending event, then goes on handling events as they
  // arrive until `waitMs` milliseconds have passed (or a termination
  // signal came). The one place events are taken from SDL.
  void PumpEvents(int32_t waitMs = 0);
  // Waits until OpenGL has finished all drawing asked of it (for timing).
  void Finish();
  // What the screen shows: for tests.
  std::vector<uint32_t> ReadScreen();

 private:
  struct Impl;
  Window(const GraphicsMode& mode, std::unique_ptr<Impl> impl);
  void Handle(const SDL_Event& event);
  // Keys down now (as SDL and, on X11, the server know them) count only
  // once released.
  void IgnoreKeysHeldNow();
  void SetDisplayLost(bool lost);

  GraphicsMode mode_;
  std::unique_ptr<Impl> impl_;
  KeyState keys_;
  DisplayListener* displayListener_ = nullptr;
  bool vsyncOffered_ = false;
  bool displayLost_ = false;  // full screen, minimised away
  int swapInterval_ = -2;  // unknown
};

// The system clock, whose message waits pump the window's events.
class WindowClock : public SystemClock {
 public:
  explicit WindowClock(Window& window) : window_(window) {}
  void WaitMessages(int32_t ms) override { window_.PumpEvents(ms); }

 private:
  Window& window_;
};

// Virtual-key code for an SDL key code, or -1 for keys without one.
int VirtualKeyFor(int32_t sdlKeycode);

}  // namespace platform
