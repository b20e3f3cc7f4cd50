// App: the real machine for a program, opened in one go: the window, the
// clock that pumps its messages, the software renderer showing its frames
// there, the graphics front end and the random generator.
#pragma once

#include <memory>
#include <string>

#include "graphics.h"
#include "random.h"
#include "signals.h"
#include "software_renderer.h"
#include "window.h"

namespace platform {

class App {
 public:
  // Opens graphics of the given mode; null (with `error` saying what
  // failed) when the display or the OpenGL context cannot be had.
  static std::unique_ptr<App> Open(const GraphicsMode& mode, std::string& error,
                                   const WindowOptions& options = {});

  // Keeps freed memory in the process: the GL driver allocates and frees
  // large blocks every frame, and returning them to the system each time
  // costs page faults on every frame.
  static void TuneAllocator();

  // True once SIGINT, SIGTERM or SIGHUP asked the program to end.
  bool TerminationRequested() const { return TerminationSignal() != 0; }
  // 0 after a normal end; 128 + the signal number after a termination signal.
  int ExitCode() const;

  std::unique_ptr<Window> window;
  std::unique_ptr<WindowClock> clock;
  std::unique_ptr<SoftwareRenderer> renderer;
  std::unique_ptr<Graphics> graphics;
  Random random;
};

}  // namespace platform
