#include "app.h"

#include <emscripten.h>

namespace platform {

std::unique_ptr<App> App::Open(const GraphicsMode& mode, std::string& error) {
  auto app = std::make_unique<App>();
  app->window = Canvas::Open(mode, error);
  if (app->window == nullptr) return nullptr;
  app->clock = std::make_unique<CanvasClock>(*app->window);
  app->renderer = std::make_unique<SoftwareRenderer>(mode.width, mode.height, app->window.get());
  // No vertical blank is offered: Flip(-1) is paced by the clock.
  app->graphics = std::make_unique<Graphics>(*app->renderer, *app->clock, mode.hertz);
  app->opened_ = true;
  return app;
}

App::~App() {
  // Runs the page's exit handlers (onExit) with the code and stops here.
  if (opened_) emscripten_force_exit(ExitCode());
}

}  // namespace platform
