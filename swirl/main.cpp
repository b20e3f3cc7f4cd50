// swirl: a particle swirl in an 800 x 600 window, until Escape is pressed.
#include "core/app.h"
#include "swirl/swirl.h"

int main() {
  auto app = platform::App::Open("swirl", platform::GraphicsMode{800, 600, 0, 60});
  if (app == nullptr) return 1;
  return platform::RunDemo<swirl::Swirl>(*app);
}
