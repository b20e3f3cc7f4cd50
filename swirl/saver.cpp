// The swirl screen saver: swirl's own frames, shown as the platform's
// screen savers are (core/saver.h).
#include "core/saver.h"
#include "swirl/swirl.h"

int main(int argc, char** argv) {
  return platform::RunSaver<swirl::Swirl>("swirl", platform::GraphicsMode{800, 600, 0, 60}, argc, argv);
}
