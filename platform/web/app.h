// App: the browser page as the machine a program runs on: the canvas and
// its keys, the clock whose waits yield to the browser, the software
// renderer showing its frames there, the graphics front end and the random
// generator. The same interface as the desktop's, so a program's main is
// the same for both.
#pragma once

#include <memory>
#include <string>

#include "canvas.h"
#include "graphics.h"
#include "random.h"
#include "software_renderer.h"

namespace platform {

class App {
 public:
  // Opens graphics of the given mode on the page's canvas; null (with
  // `error` saying what failed) when the page's canvas cannot be drawn on.
  static std::unique_ptr<App> Open(const GraphicsMode& mode, std::string& error);

  // The program ends with its App: an opened App going away tells the page
  // that the program has ended, with ExitCode(), and ends it there (in the
  // browser a program's main, once it has waited, returns to no one).
  ~App();
  App() = default;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Nothing in a page sends termination signals.
  bool TerminationRequested() const { return false; }
  int ExitCode() const { return 0; }

  std::unique_ptr<Canvas> window;
  std::unique_ptr<CanvasClock> clock;
  std::unique_ptr<SoftwareRenderer> renderer;
  std::unique_ptr<Graphics> graphics;
  Random random;

 private:
  bool opened_ = false;
};

}  // namespace platform
