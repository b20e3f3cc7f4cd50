// The X11 backend's frames in a real X11 window (the X server DISPLAY
// names, started by x11_e2e.sh, without GLX): after many frames of each
// program the window shows exactly the compositor's last frame, read back
// from the window itself.
#include <gtest/gtest.h>

#include <vector>

#include "app.h"
#include "x11_backend.h"
#include "picture_fit.h"
#include "swirl.h"
#include "worms.h"

namespace platform {
namespace {

// The last presented frame as the window must show it: placed as the
// backend places it on a window of `width` x `height`, black around it.
std::vector<uint32_t> Expected(const App& app, int width, int height) {
  const FrameBuffer& front = app.compositor().Front();
  std::vector<uint32_t> screen(static_cast<std::size_t>(width) * height, 0xFF000000u);
  CopyScaled(front.Data(), front.Width(), front.Height(), front.Bounds(), screen.data(), width,
             FitPicture(front.Width(), front.Height(), width, height));
  for (uint32_t& pixel : screen) pixel |= 0xFF000000u;
  return screen;
}

template <class Demo>
void ExpectWindowShowsFrames(const GraphicsMode& mode, int frames) {
  auto app = App::Open("x11_window_test", mode);
  ASSERT_NE(app, nullptr);
  auto& desktop = static_cast<X11Backend&>(app->backend());
  ASSERT_EQ(desktop.VideoDriver(), "x11");
  Demo demo(app->graphics(), app->clock(), app->keyboard(), app->random());
  for (int frame = 0; frame < frames; ++frame) {
    ASSERT_TRUE(demo.Frame());
    if (frame % 100 == 99 || frame == frames - 1) {
      SCOPED_TRACE(frame);
      const std::vector<uint32_t> shown = desktop.ReadScreen();
      ASSERT_FALSE(shown.empty());
      // The window's size: what ReadScreen read.
      const int width = mode.Kind() == DisplayKind::kWindow ? mode.width : desktop.ScreenWidth();
      const int height = static_cast<int>(shown.size()) / width;
      const std::vector<uint32_t> expected = Expected(*app, width, height);
      std::size_t differing = 0, first = shown.size();
      for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != expected[i]) {
          ++differing;
          first = std::min(first, i);
        }
      }
      ASSERT_EQ(differing, 0u) << "first at (" << first % width << ", " << first / width << ")";
    }
  }
}

TEST(X11Window, ShowsSwirlsFramesExactly) {
  ExpectWindowShowsFrames<swirl::Swirl>(GraphicsMode{800, 600, 0, 60}, 400);
}

TEST(X11Window, ShowsWormsFramesExactly) {
  // Full screen: the asked mode, or the screen's size with the picture
  // scaled to fit, as the X server offers.
  ExpectWindowShowsFrames<worms::Worms>(GraphicsMode{1024, 768, 32, 60}, 400);
}

}  // namespace
}  // namespace platform
