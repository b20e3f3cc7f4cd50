// Window: the SDL window with its OpenGL context, its messages and keys.
//
// Provides what the programs need from the desktop: a window (or a
// full-screen display) whose pictures come from a Renderer, the keyboard
// (KeyHit and KeyDown process pending messages first), message-pumping
// waits for the timer, and the termination signals. The window's close
// request never ends a program; SIGINT, SIGTERM and SIGHUP are recorded and
// reported through TerminationSignal so the program can shut down cleanly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clock.h"
#include "keyboard.h"
#include "renderer.h"

union SDL_Event;

namespace platform {

struct GraphicsMode {
  int width = 800;
  int height = 600;
  int depth = 0;  // 0: a window; otherwise full screen at this many bits
  int hertz = 60;
  int flags = 0;
};

struct WindowOptions {
  // Draw with SDL's offscreen video driver (OpenGL without an X server):
  // for tests and benchmarks. Programs never ask for it, and SDL's quiet
  // fallback to it when no display is reachable is refused, so a program
  // without a display fails instead of running on invisibly.
  bool offscreen = false;
};

class Window : public Screen, public Keyboard {
 public:
  // Opens the window, or returns null and says why in `error`.
  static std::unique_ptr<Window> Open(const GraphicsMode& mode, const WindowOptions& options,
                                      std::string& error);
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  int Width() const { return mode_.width; }
  int Height() const { return mode_.height; }
  std::string VideoDriver() const;

  // Screen
  void Show(const uint32_t* rgba, int width, int height, const Rect& changed, bool vsync) override;
  bool Available() const override { return !displayLost_; }
  // Keyboard
  int KeyHit(int key) override;
  bool KeyDown(int key) override;

  // Handles every pending message.
  void ProcessMessages();
  // Handles messages as they arrive for about `ms` milliseconds.
  void WaitMessages(int32_t ms);
  // Presents the GL back buffer (for renderers drawing with GL directly).
  void Swap(bool vsync);
  // Whether the display can wait for the vertical blank.
  bool VsyncOffered() const { return vsyncOffered_; }
  // Waits until OpenGL has finished all drawing asked of it (for timing).
  void Finish();
  // Reads the GL back buffer as 0xFFRRGGBB pixels, top row first.
  std::vector<uint32_t> ReadGlBackBuffer();
  // What the screen shows, read from the GL back buffer (drawn there again
  // from the last picture when presenting does not keep it): for tests.
  std::vector<uint32_t> ReadScreen();

  // The termination signal received (SIGINT, SIGTERM, SIGHUP), or 0.
  static int TerminationSignal();

 private:
  struct Impl;
  Window(const GraphicsMode& mode, std::unique_ptr<Impl> impl);
  void Handle(const SDL_Event& event);
  void SetSwapInterval(bool vsync);
  // Draws `area` of the last picture into the GL back buffer.
  void DrawPicture(const Rect& area);

  GraphicsMode mode_;
  std::unique_ptr<Impl> impl_;
  KeyState keys_;
  bool vsyncOffered_ = false;
  bool displayLost_ = false;  // full screen, minimised away
  int swapInterval_ = -2;  // unknown
};

// The system clock, whose message waits pump the window's messages.
class WindowClock : public SystemClock {
 public:
  explicit WindowClock(Window& window) : window_(window) {}
  void WaitMessages(int32_t ms) override { window_.WaitMessages(ms); }

 private:
  Window& window_;
};

// Virtual-key code for an SDL key code, or -1 for keys without one.
int VirtualKeyFor(int32_t sdlKeycode);

}  // namespace platform
