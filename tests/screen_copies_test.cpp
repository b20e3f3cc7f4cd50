// The last stage of every frame (ScreenCopies), on a simulated display that
// shows exactly what it is put and, like a Wayland compositor or an X
// server reading shared memory, holds what it was put until it lets go:
// after every frame the display must show the compositor's frame, fitted
// and in its own pixel format; a held copy must never be written; where
// the display's pixels are the compositor's, the frames must be drawn where
// they are shown.
#include "core/screen_copies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/picture_fit.h"
#include "core/software_renderer.h"

namespace platform {
namespace {

// When the display lets go of what it was put.
enum class Hold {
  kNever,          // it reads a put at once (GDI, a canvas, an X server without shared memory)
  kUntilNextPut,   // until the next put, then lets go of the one before (a Wayland compositor)
  kUntilTwoPuts,   // one put longer
  kUntilAsked,     // only when a wait for it gives it time (an X server's completion events)
};

class SimulatedDisplay : public ScreenPort {
 public:
  SimulatedDisplay(ScreenShape shape, Hold hold, int stridePadding)
      : shape_(shape), hold_(hold), stridePadding_(stridePadding) {}

  ScreenShape Shape() override { return shape_; }
  std::unique_ptr<ScreenBuffer> MakeBuffer(const ScreenShape& shape) override {
    ++made;
    return std::make_unique<MemoryScreenBuffer>(shape, shape.width * shape.format.bytesPerPixel + stridePadding_);
  }
  bool ReadsLater() const override { return hold_ != Hold::kNever; }

  void Put(ScreenBuffer& buffer, std::span<const Rect> changed, bool) override {
    CheckHeldUnchanged();
    const ScreenView& view = buffer.View();
    if (shown.size() != static_cast<std::size_t>(view.width) * view.height || !(view.Bounds() == shownBounds)) {
      shown.assign(static_cast<std::size_t>(view.width) * view.height, kGarbage);
      shownBounds = view.Bounds();
    }
    for (const Rect& area : changed) {
      ASSERT_TRUE(view.Bounds().Contains(area));
      for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
          shown[static_cast<std::size_t>(y) * view.width + x] = view.format.Decode(view.format.Load(view.At(x, y)));
        }
      }
    }
    lastPut = &buffer;
    if (hold_ != Hold::kNever) {
      held[&buffer] = Contents(buffer);
      order.push_back(&buffer);
    }
    // Lets go of older puts as its kind does.
    const std::size_t keep = hold_ == Hold::kUntilNextPut ? 1 : hold_ == Hold::kUntilTwoPuts ? 2 : SIZE_MAX;
    while (order.size() > keep) ReleaseOldest();
    ++puts;
  }

  void AwaitRelease(Nanos, const std::function<bool()>& released) override {
    ++waits;
    if (!letGo) return;  // a display that holds on, however long it is waited for
    while (!released() && !order.empty()) ReleaseOldest();
  }

  // Every held buffer still holds what it was put with.
  void CheckHeldUnchanged() {
    for (const auto& [buffer, contents] : held) {
      ASSERT_EQ(Contents(*buffer), contents) << "a copy was written while the display held it";
    }
  }

  static constexpr uint32_t kGarbage = 0xFF5A5A5Au;  // what a new display area shows
  ScreenShape shape_;
  std::vector<uint32_t> shown;  // 0xFFRRGGBB
  Rect shownBounds;
  const ScreenBuffer* lastPut = nullptr;
  bool letGo = true;
  int made = 0, puts = 0, waits = 0;

 private:
  static std::vector<uint8_t> Contents(const ScreenBuffer& buffer) {
    const ScreenView& view = buffer.View();
    std::vector<uint8_t> bytes;
    for (int y = 0; y < view.height; ++y) {
      bytes.insert(bytes.end(), view.Row(y), view.Row(y) + view.width * view.format.bytesPerPixel);
    }
    return bytes;
  }
  void ReleaseOldest() {
    const ScreenBuffer* oldest = order.front();
    order.erase(order.begin());
    if (std::find(order.begin(), order.end(), oldest) == order.end()) {
      held.erase(oldest);
      if (Copies() != nullptr) Copies()->Released(*oldest);
    }
  }

  Hold hold_;
  int stridePadding_;
  std::map<const ScreenBuffer*, std::vector<uint8_t>> held;
  std::vector<const ScreenBuffer*> order;  // puts not yet let go of, oldest first
};

// What the display must show for the compositor's front buffer: the
// frame fitted, each pixel in the display's format.
std::vector<uint32_t> Expected(const SoftwareRenderer& renderer, const ScreenShape& shape) {
  std::vector<uint32_t> screen(static_cast<std::size_t>(shape.width) * shape.height, 0xFF000000u);
  const ScreenView view{reinterpret_cast<uint8_t*>(screen.data()), shape.width, shape.height, shape.width * 4,
                        PixelFormat::Xrgb8888()};
  const FrameView front = renderer.Front().View();
  CopyScaled(front, front.Bounds(), view, FitPicture(front.width, front.height, shape.width, shape.height));
  for (uint32_t& pixel : screen) pixel = shape.format.Decode(shape.format.Encode(pixel));
  return screen;
}

// What a frame does, one letter each:
//   c  clears to the colour of the frames before, two discs
//   n  clears to a new colour, two discs
//   p  paints two discs over the picture (no clear)
//   0  draws nothing at all
//   f  the display forgets what it showed (an exposure), then as c
//   r  the screen takes its other size, then as p
//   l  the display is lost and back, then as p
//   h  the display holds on to everything this frame, then as p
struct Scenario {
  const char* what;
  int frameWidth, frameHeight;
  ScreenShape shape;
  ScreenShape otherShape;  // after an r
  Hold hold;
  int maxCopies;
  std::string frames;
  bool inPlace;        // the last frame was shown from where it was drawn
  int stridePadding = 0;
};

constexpr ScreenShape Xrgb(int width, int height) { return {width, height, PixelFormat::Xrgb8888()}; }

const Scenario kScenarios[] = {
    {"two copies, cleared and redrawn, converted", 64, 48, {64, 48, PixelFormat::Rgb565()}, {}, Hold::kNever, 2,
     "ccccnccccnc", false},
    {"two copies, painted over, converted", 64, 48, {64, 48, PixelFormat::Rgb565()}, {}, Hold::kNever, 2,
     "pppppppppp", false},
    {"the display's own pixels: drawn in place", 64, 48, Xrgb(64, 48), {}, Hold::kNever, 2, "ccpcnppc0c", true},
    {"drawn in place, held until the next put", 64, 48, Xrgb(64, 48), {}, Hold::kUntilNextPut, 4, "cpcpnpppc0c",
     true},
    {"drawn in place, held two puts: spares take turns", 64, 48, Xrgb(64, 48), {}, Hold::kUntilTwoPuts, 4,
     "cccpppnpppc", true},
    {"drawn in place, held until waited for", 64, 48, Xrgb(64, 48), {}, Hold::kUntilAsked, 3, "cpcnpcppc", true},
    {"three copies held two puts, converted", 64, 48, {64, 48, PixelFormat::Xrgb2101010()}, {}, Hold::kUntilTwoPuts,
     3, "ppcnppcppp", false},
    {"four copies held, some frames go nowhere", 64, 48, {64, 48, PixelFormat::Rgb565()}, {}, Hold::kUntilAsked, 4,
     "pphhpphpcc", false},
    {"frames that draw nothing", 64, 48, {64, 48, PixelFormat::Rgb565()}, {}, Hold::kUntilNextPut, 4, "c00p00n0",
     false},
    {"clears to the same and to a new colour", 64, 48, Xrgb(64, 48), {}, Hold::kUntilNextPut, 4, "cccnnncnc", true},
    {"an exposure puts the whole", 64, 48, Xrgb(64, 48), {}, Hold::kNever, 2, "ccfcpfp", true},
    {"a lost and regained display, a canvas's pixels", 64, 48, {64, 48, PixelFormat::Rgba8888()}, {},
     Hold::kUntilNextPut, 4, "pplppcl", true},
    {"a resize: from 1:1 to scaled and back", 64, 48, Xrgb(64, 48), Xrgb(100, 80), Hold::kUntilNextPut, 4,
     "ppcprppcnprpp", true},
    {"a new placement: scaled with bands, then 1:1", 64, 48, Xrgb(90, 90), Xrgb(64, 48), Hold::kNever, 2,
     "cpprppc", true},
    {"rows with padding are not drawn in", 64, 48, Xrgb(64, 48), {}, Hold::kNever, 2, "cpcp", false, 8},
};

TEST(ScreenCopies, TheDisplayShowsEveryFrameAndNoHeldCopyIsWritten) {
  for (const Scenario& s : kScenarios) {
    SCOPED_TRACE(s.what);
    SimulatedDisplay display(s.shape, s.hold, s.stridePadding);
    ScreenCopies copies(display, s.maxCopies);
    SoftwareRenderer renderer(s.frameWidth, s.frameHeight, &copies);
    DrawState disc;
    uint8_t background = 20;
    bool otherShape = false;
    for (std::size_t i = 0; i < s.frames.size(); ++i) {
      const char step = s.frames[i];
      SCOPED_TRACE(testing::Message() << "frame " << i << " (" << step << ")");
      display.letGo = step != 'h';
      if (step == 'f') copies.Forget();
      if (step == 'r') {
        otherShape = !otherShape;
        display.shape_ = otherShape ? s.otherShape : s.shape;
      }
      if (step == 'l') {
        renderer.DisplayLost(true);
        renderer.DisplayLost(false);
      }
      if (step == 'n') background = static_cast<uint8_t>(background + 40);
      if (step == 'c' || step == 'n' || step == 'f') renderer.Cls(Rgb{background, 30, 90});
      if (step != '0') {
        for (int k = 0; k < 2; ++k) {
          disc.colour = Rgb{255, static_cast<uint8_t>(90 * k), static_cast<uint8_t>(17 * i)};
          renderer.DrawOval(static_cast<float>((i * 23 + k * 31) % 50), static_cast<float>((i * 13 + k * 7) % 36),
                            12, 12, disc);
        }
      }
      const int putsBefore = display.puts;
      renderer.Present(false);
      display.CheckHeldUnchanged();
      if (display.puts == putsBefore) {
        EXPECT_TRUE(step == 'h' || s.frames.find('h') != std::string::npos) << "a frame went nowhere";
        continue;
      }
      ASSERT_EQ(display.shown, Expected(renderer, display.shape_));
    }
    const bool inPlace = reinterpret_cast<const uint8_t*>(renderer.Front().Data()) == display.lastPut->View().bytes;
    EXPECT_EQ(inPlace, s.inPlace) << "the last frame drawn where it is shown";
    EXPECT_LE(copies.Count(), s.maxCopies);
  }
}

// A painting over its frame before last (as worms paints) needs only what
// was painted converted: the copy holding that frame takes it, though the
// two paintings differ everywhere they were painted.
TEST(ScreenCopies, APaintingOverTheFrameBeforeLastConvertsOnlyWhatWasPainted) {
  SimulatedDisplay display({64, 48, PixelFormat::Rgb565()}, Hold::kNever, 0);
  ScreenCopies copies(display, 2);
  SoftwareRenderer renderer(64, 48, &copies);
  DrawState disc;
  for (int i = 0; i < 12; ++i) {
    disc.colour = Rgb{static_cast<uint8_t>(20 * i), 200, 40};
    renderer.DrawOval(static_cast<float>(4 * i), 10, 8, 8, disc);
    renderer.Present(false);
    ASSERT_EQ(display.shown, Expected(renderer, display.shape_));
  }
  EXPECT_EQ(display.made, 2);
  // Both copies filled whole once, then a disc's box (8 x 8) a frame.
  EXPECT_LE(copies.ConvertedPixels(), 2 * 64 * 48 + 10 * 9 * 9);
}

// A display that never lets go: every copy is held, so frames wait a while
// and then go nowhere, and the held copies are never written.
TEST(ScreenCopies, ADisplayThatHoldsEverythingGetsNoMoreFrames) {
  SimulatedDisplay display(Xrgb(32, 24), Hold::kUntilAsked, 0);
  display.letGo = false;
  ScreenCopies copies(display, 3);
  SoftwareRenderer renderer(32, 24, &copies);
  for (int i = 0; i < 8; ++i) {
    renderer.Cls(Rgb{static_cast<uint8_t>(30 * i), 0, 0});
    renderer.Present(false);
    display.CheckHeldUnchanged();
  }
  EXPECT_EQ(copies.Count(), 3);
  EXPECT_LE(display.puts, 3);
  EXPECT_GT(display.waits, 0);
}

}  // namespace
}  // namespace platform
