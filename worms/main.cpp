// worms: six hue-cycling worms paint the full screen until Escape is held.
#include "core/app.h"
#include "worms/worms.h"

int main() {
  auto app = platform::App::Open(
      "worms", platform::GraphicsMode{worms::kScreenWidth, worms::kScreenHeight, 32, 60});
  if (app == nullptr) return 1;
  return platform::RunDemo<worms::Worms>(*app);
}
