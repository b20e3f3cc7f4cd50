// The X11 backend's frames in a real X11 window (the X server DISPLAY
// names, started by x11_e2e.sh at depths 16, 24 and 30, without GLX): read
// back from the window through a connection of the test's own (XGetImage),
// the window holds exactly the compositor's frame in the window's pixel
// format, after many frames of each program and after every frame of
// sequences that make the screen's copies take turns, fall out of step
// and come back in step. The expected pixels are encoded here, one by one,
// from the visual's masks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/app.h"
#include "core/picture_fit.h"
#include "core/software_renderer.h"
#include "swirl/swirl.h"
#include "worms/worms.h"

// After GoogleTest: Xlib's macros (None, Bool, ...) would rename its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform {
namespace {

// The program's window, seen by another client.
class WindowReader {
 public:
  WindowReader() : display_(XOpenDisplay(nullptr)) {}
  ~WindowReader() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  bool Connected() const { return display_ != nullptr; }

  // The top-level window of this process (_NET_WM_PID), or 0.
  Window Find() {
    Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display_, root, &root, &parent, &children, &count) == 0) return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) found = Ours(children[i]);
    if (children != nullptr) XFree(children);
    return found;
  }

  // A window of this connection's own at (0, 0), mapped: another
  // program's window to draw in, as XScreenSaver gives one.
  Window CreateHost(int width, int height) {
    const Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0,
                                              static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0,
                                              BlackPixel(display_, DefaultScreen(display_)));
    XMapWindow(display_, window);
    XSync(display_, False);
    return window;
  }
  void Resize(Window window, int width, int height) {
    XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display_, False);
  }
  void Destroy(Window window) {
    XDestroyWindow(display_, window);
    XSync(display_, False);
  }

  // The window's pixel values, its size and its visual's masks.
  struct Picture {
    int width = 0, height = 0;
    unsigned long red = 0, green = 0, blue = 0;
    std::vector<unsigned long> values;
  };
  Picture Read(Window window) {
    Picture picture;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, window, &attributes) == 0) return picture;
    picture.width = attributes.width;
    picture.height = attributes.height;
    picture.red = attributes.visual->red_mask;
    picture.green = attributes.visual->green_mask;
    picture.blue = attributes.visual->blue_mask;
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(picture.width),
                              static_cast<unsigned>(picture.height), AllPlanes, ZPixmap);
    if (image == nullptr) return picture;
    picture.values.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        picture.values[static_cast<std::size_t>(y) * picture.width + x] = XGetPixel(image, x, y) & ~0ul;
      }
    }
    XDestroyImage(image);
    return picture;
  }

 private:
  // `window` or its child (a window manager's frame holds the client) when
  // it is this process's.
  Window Ours(Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom pid = XInternAtom(display_, "_NET_WM_PID", False);
    bool ours = false;
    if (XGetWindowProperty(display_, window, pid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        count == 1) {
      ours = *reinterpret_cast<long*>(data) == getpid();
    }
    if (data != nullptr) XFree(data);
    if (ours) return window;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned childCount = 0;
    Window found = 0;
    if (XQueryTree(display_, window, &root, &parent, &children, &childCount) != 0) {
      for (unsigned i = 0; i < childCount && found == 0; ++i) found = Ours(children[i]);
      if (children != nullptr) XFree(children);
    }
    return found;
  }

  Display* display_;
};

// A colour channel's 8 bits as a visual mask holds them: the top bits where
// it is narrower, repeated where it is wider.
unsigned long Place(uint32_t channel, unsigned long mask) {
  int low = 0, width = 0;
  while (((mask >> low) & 1u) == 0) ++low;
  while (((mask >> (low + width)) & 1u) != 0) ++width;
  uint32_t bits = 0;
  for (int filled = 0; filled < width; filled += 8) bits = (bits << 8) | channel;
  const int have = ((width + 7) / 8) * 8;
  return static_cast<unsigned long>(bits >> (have - width)) << low;
}

// The last presented frame as the window must hold it: placed as the
// backend places it on a window of the picture's size, black around it,
// each pixel encoded with the visual's masks.
std::vector<unsigned long> Expected(const SoftwareRenderer& compositor, const WindowReader::Picture& window) {
  const FrameView front = compositor.Front().View();
  std::vector<uint32_t> argb(static_cast<std::size_t>(window.width) * window.height, 0xFF000000u);
  const ScreenView view{reinterpret_cast<uint8_t*>(argb.data()), window.width, window.height, window.width * 4,
                        PixelFormat::Xrgb8888()};
  CopyScaled(front, front.Bounds(), view, FitPicture(front.width, front.height, window.width, window.height));
  std::vector<unsigned long> values(argb.size());
  for (std::size_t i = 0; i < argb.size(); ++i) {
    values[i] = Place((argb[i] >> 16) & 0xFF, window.red) | Place((argb[i] >> 8) & 0xFF, window.green) |
                Place(argb[i] & 0xFF, window.blue);
  }
  return values;
}

// How many of the window's pixels differ from the compositor's last frame,
// and where the first is. The window: `window`, or else the program's own.
std::string Mismatch(App& app, const SoftwareRenderer& compositor, WindowReader& reader, Window window = 0) {
  app.backend().WaitUntilPresented();
  if (window == 0) window = reader.Find();
  if (window == 0) return "the program's window was not found";
  const WindowReader::Picture shown = reader.Read(window);
  if (shown.values.empty()) return "the window could not be read";
  const std::vector<unsigned long> expected = Expected(compositor, shown);
  std::size_t differing = 0, first = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (shown.values[i] != expected[i] && differing++ == 0) first = i;
  }
  if (differing == 0) return {};
  return std::to_string(differing) + " pixels differ, the first at (" + std::to_string(first % shown.width) + ", " +
         std::to_string(first / shown.width) + ")";
}

template <class Demo>
void ExpectWindowShowsFrames(const GraphicsMode& mode, int frames) {
  WindowReader reader;
  ASSERT_TRUE(reader.Connected());
  auto app = App::Open("x11_window_test", mode);
  ASSERT_NE(app, nullptr);
  Demo demo(app->graphics(), app->clock(), app->keyboard(), app->random());
  for (int frame = 0; frame < frames; ++frame) {
    ASSERT_TRUE(demo.Frame());
    if (frame % 10 == 9 || frame == frames - 1) {
      SCOPED_TRACE(frame);
      ASSERT_EQ(Mismatch(*app, app->compositor(), reader), "");
    }
  }
}

// Frames that clear and redraw a few small discs in new places each time,
// the background colour changing now and then (the last frame's copy then
// takes the next frames, the other falling out of step), and frames that
// paint discs over the picture (the two copies take turns again): the
// window shows each frame exactly.
TEST(X11Window, ShowsEveryFrameWhicheverCopyTakesIt) {
  WindowReader reader;
  ASSERT_TRUE(reader.Connected());
  auto app = App::Open("x11_window_test", GraphicsMode{800, 600, 0, 60});
  ASSERT_NE(app, nullptr);
  Graphics& graphics = app->graphics();
  for (int frame = 0; frame < 60; ++frame) {
    SCOPED_TRACE(frame);
    const bool paintOver = frame >= 40;
    if (!paintOver) {
      graphics.SetClsColor(20 * (frame / 7), 40, 60);
      graphics.Cls();
    }
    for (int i = 0; i < 3; ++i) {
      graphics.SetColor(255, 60 * i, 4 * frame);
      graphics.DrawOval(static_cast<float>((frame * 97 + i * 251) % 760),
                        static_cast<float>((frame * 53 + i * 181) % 560), 30, 30);
    }
    graphics.Flip(0);
    ASSERT_EQ(Mismatch(*app, app->compositor(), reader), "");
  }
}

TEST(X11Window, ShowsSwirlsFramesExactly) {
  ExpectWindowShowsFrames<swirl::Swirl>(GraphicsMode{800, 600, 0, 60}, 400);
}

// Another program's window to draw in, as XScreenSaver gives one: swirl's
// frames exactly at 1:1, then fitted to the window's new size, black
// around them; the window destroyed, the run ends with status 0.
TEST(X11Window, DrawsInAnotherProgramsWindowFollowingItsSize) {
  WindowReader reader;
  ASSERT_TRUE(reader.Connected());
  const Window host = reader.CreateHost(800, 600);
  BackendOptions options;
  options.hostWindow = host;
  auto app = App::Open("x11_window_test", GraphicsMode{800, 600, 0, 60}, options);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(reader.Find(), 0u) << "a window of its own";
  swirl::Swirl demo(app->graphics(), app->clock(), app->keyboard(), app->random());
  for (int frame = 0; frame < 120; ++frame) {
    ASSERT_TRUE(demo.Frame());
    if (frame % 20 == 19) {
      SCOPED_TRACE(frame);
      ASSERT_EQ(Mismatch(*app, app->compositor(), reader, host), "");
    }
  }
  for (const auto& [width, height] : {std::pair{500, 300}, std::pair{333, 500}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    reader.Resize(host, width, height);
    // The backend hears of the new size at its next pump; the frame after
    // that is fitted to it.
    for (int frame = 0; frame < 30; ++frame) ASSERT_TRUE(demo.Frame());
    ASSERT_EQ(Mismatch(*app, app->compositor(), reader, host), "");
  }
  reader.Destroy(host);
  for (int frame = 0; frame < 600 && app->Running(); ++frame) demo.Frame();
  EXPECT_FALSE(app->Running()) << "its window destroyed, the run goes on";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(app->Exit(), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(X11Window, ShowsWormsFramesExactly) {
  // Full screen: the asked mode, or the screen's size with the picture
  // scaled to fit, as the X server offers.
  ExpectWindowShowsFrames<worms::Worms>(GraphicsMode{1024, 768, 32, 60}, 400);
}

}  // namespace
}  // namespace platform
