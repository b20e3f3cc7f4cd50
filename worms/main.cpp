// worms: six hue-cycling worms paint the full screen until Escape is held.
#include <cstdio>

#include "app.h"
#include "worms.h"

int main() {
  std::string error;
  auto app = platform::App::Open(
      platform::GraphicsMode{worms::kScreenWidth, worms::kScreenHeight, 32, 60, 0}, error);
  if (app == nullptr) {
    std::fprintf(stderr, "worms: %s\n", error.c_str());
    return 1;
  }
  worms::Worms painter(*app->graphics, *app->clock, *app->window, app->random);
  while (painter.Frame() && !app->TerminationRequested()) {
  }
  return app->ExitCode();
}
