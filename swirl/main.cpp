// swirl: a particle swirl in an 800 x 600 window, until Escape is pressed.
#include <cstdio>

#include "app.h"
#include "swirl.h"

int main() {
  std::string error;
  auto app = platform::App::Open(platform::GraphicsMode{800, 600, 0, 60, 0}, error);
  if (app == nullptr) {
    std::fprintf(stderr, "swirl: %s\n", error.c_str());
    return 1;
  }
  swirl::Swirl demo(*app->graphics, *app->clock, *app->window, app->random);
  while (demo.Frame() && !app->TerminationRequested()) {
  }
  return app->ExitCode();
}
