// The X11 backend's frames in a real X11 window (the X server DISPLAY
// names, started by x11_e2e.sh, without GLX): after many frames of each
// program the window shows exactly the compositor's last frame, read back
// from the window itself; and so it does after every frame of sequences
// that make the screen's two images take turns, fall out of step and come
// back in step.
#include <gtest/gtest.h>

#include <vector>

#include "core/app.h"
#include "core/software_renderer.h"
#include "x11/x11_backend.h"
#include "core/picture_fit.h"
#include "swirl/swirl.h"
#include "worms/worms.h"

namespace platform {
namespace {

// The last presented frame as the window must show it: placed as the
// backend places it on a window of `width` x `height`, black around it.
std::vector<uint32_t> Expected(const App& app, int width, int height) {
  const FrameView front = app.compositor().Front().View();
  std::vector<uint32_t> screen(static_cast<std::size_t>(width) * height, 0xFF000000u);
  const ScreenView view{reinterpret_cast<uint8_t*>(screen.data()), width, height, width * 4, PixelFormat::Xrgb8888()};
  CopyScaled(front, front.Bounds(), view, FitPicture(front.width, front.height, width, height));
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
    if (frame % 10 == 9 || frame == frames - 1) {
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

// What the window shows, against the compositor's front buffer.
std::size_t PixelsDiffering(X11Backend& desktop, const SoftwareRenderer& compositor) {
  const std::vector<uint32_t> shown = desktop.ReadScreen();
  const FrameBuffer& front = compositor.Front();
  if (shown.size() != static_cast<std::size_t>(front.Width()) * front.Height()) return shown.size() + 1;
  std::size_t differing = 0;
  for (int y = 0; y < front.Height(); ++y) {
    for (int x = 0; x < front.Width(); ++x) {
      differing += shown[static_cast<std::size_t>(y) * front.Width() + x] != front.Pixel(x, y);
    }
  }
  return differing;
}

// Frames that clear and redraw a few small discs in new places each time,
// the background colour changing now and then (the last frame's image then
// takes the next frames, the other falling out of step), and frames that
// paint discs over the picture (the two images take turns again): the
// window shows each frame exactly.
TEST(X11Window, ShowsEveryFrameWhicheverImageTakesIt) {
  auto app = App::Open("x11_window_test", GraphicsMode{800, 600, 0, 60});
  ASSERT_NE(app, nullptr);
  auto& desktop = static_cast<X11Backend&>(app->backend());
  ASSERT_EQ(desktop.VideoDriver(), "x11");
  SoftwareRenderer compositor(800, 600, &desktop.FrameScreen());
  // The window holds whatever came before: the first frames put all.
  compositor.DisplayLost(true);
  compositor.DisplayLost(false);
  DrawState disc;
  for (int frame = 0; frame < 60; ++frame) {
    SCOPED_TRACE(frame);
    const bool paintOver = frame >= 40;
    if (!paintOver) compositor.Cls(Rgb{static_cast<uint8_t>(20 * (frame / 7)), 40, 60});
    for (int i = 0; i < 3; ++i) {
      disc.colour = Rgb{255, static_cast<uint8_t>(60 * i), static_cast<uint8_t>(4 * frame)};
      compositor.DrawOval(static_cast<float>((frame * 97 + i * 251) % 760), static_cast<float>((frame * 53 + i * 181) % 560),
                          30, 30, disc);
    }
    compositor.Present(false);
    desktop.WaitUntilPresented();
    ASSERT_EQ(PixelsDiffering(desktop, compositor), 0u);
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
