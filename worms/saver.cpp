// The worms screen saver: worms' own frames, shown as the platform's
// screen savers are (core/saver.h).
#include "core/saver.h"
#include "worms/worms.h"

int main(int argc, char** argv) {
  return platform::RunSaver<worms::Worms>(
      "worms", platform::GraphicsMode{worms::kScreenWidth, worms::kScreenHeight, 32, 60}, argc, argv);
}
