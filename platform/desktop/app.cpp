/*
 * Builds the program's parts in order of need: the window first, then the clock, renderer and
 * graphics that refer to it.
 */
#include "app.h"

#include <malloc.h>

namespace platform {

std::unique_ptr<App> App::Open(const GraphicsMode& mode, std::string& error,
                               const WindowOptions& options) {
  // Comes before the window is opened, so the malloc settings already hold for what opening it
  // allocates.
  TuneAllocator();
  auto app = std::make_unique<App>();
  app->window = Window::Open(mode, options, error);
  if (app->window == nullptr) return nullptr;
  app->clock = std::make_unique<WindowClock>(*app->window);
  app->renderer = std::make_unique<SoftwareRenderer>(mode.width, mode.height, app->window.get());
  app->window->SetDisplayListener(app->renderer.get());
  app->graphics = std::make_unique<Graphics>(*app->renderer, *app->clock, mode.hertz);
  if (mode.Kind() == DisplayKind::kFullScreen && mode.hertz != 0 && app->window->VsyncOffered()) {
    app->graphics->CalibratePacing();
  }
  return app;
}

void App::TuneAllocator() {
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
}

int App::ExitCode() const {
  const int signal = TerminationSignal();
  // SIGTERM, number 15, gives 143.
  return signal != 0 ? 128 + signal : 0;
}

}  // namespace platform
