// make_icons: the programs' icons, drawn by the programs themselves.
//
// Runs swirl's and worms' own logic on the CPU compositor, with no screen,
// a simulated clock and a fixed seed, until each picture has taken its
// shape; then cuts a square from the middle of the last frame, scales it
// down by averaging and writes it as PNG at each size asked for:
//
//   make_icons OUT_DIR SIZE...
//
// writes OUT_DIR/<SIZE>x<SIZE>/apps/swirl.png and worms.png (the layout of
// the hicolor icon theme). The same seed and clock give the same pixels on
// every build.
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/graphics.h"
#include "core/keyboard.h"
#include "core/random.h"
#include "core/software_renderer.h"
#include "swirl/swirl.h"
#include "worms/worms.h"

namespace {

// An RGBA picture, 8 bits per channel, rows top to bottom.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// The square of side `side` whose top-left corner is (left, top).
Picture CutSquare(const platform::FrameBuffer& frame, int left, int top, int side) {
  Picture square{side, side, std::vector<uint8_t>(static_cast<std::size_t>(side) * side * 4)};
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const uint32_t argb = frame.Pixel(left + x, top + y);
      uint8_t* out = &square.rgba[(static_cast<std::size_t>(y) * side + x) * 4];
      out[0] = static_cast<uint8_t>(argb >> 16);
      out[1] = static_cast<uint8_t>(argb >> 8);
      out[2] = static_cast<uint8_t>(argb);
      out[3] = 255;
    }
  }
  return square;
}

// Scales a square picture down to `size`: each pixel is the average of the
// source area it covers, partly covered source pixels weighted by how much.
Picture ScaleDown(const Picture& source, int size) {
  Picture scaled{size, size, std::vector<uint8_t>(static_cast<std::size_t>(size) * size * 4)};
  const double ratio = static_cast<double>(source.width) / size;
  for (int y = 0; y < size; ++y) {
    const double y0 = y * ratio, y1 = (y + 1) * ratio;
    for (int x = 0; x < size; ++x) {
      const double x0 = x * ratio, x1 = (x + 1) * ratio;
      double sum[4] = {0, 0, 0, 0};
      double total = 0;
      for (int sy = static_cast<int>(y0); sy < y1 && sy < source.height; ++sy) {
        const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
        for (int sx = static_cast<int>(x0); sx < x1 && sx < source.width; ++sx) {
          const double w = wy * (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0));
          const uint8_t* in = &source.rgba[(static_cast<std::size_t>(sy) * source.width + sx) * 4];
          for (int c = 0; c < 4; ++c) sum[c] += w * in[c];
          total += w;
        }
      }
      uint8_t* out = &scaled.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      for (int c = 0; c < 4; ++c) out[c] = static_cast<uint8_t>(sum[c] / total + 0.5);
    }
  }
  return scaled;
}

bool WritePng(const Picture& picture, const std::filesystem::path& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, path.c_str(), 0, picture.rgba.data(), 0, nullptr)) {
    std::fprintf(stderr, "make_icons: cannot write %s: %s\n", path.c_str(), image.message);
    return false;
  }
  return true;
}

// The clock starts here: it is also the programs' seed.
constexpr platform::Millis kStart = 20260101;

// swirl after 30 simulated seconds (at 60 frames a second): the ring has
// filled out and tilted. The square is the middle of its 800 x 600 window.
Picture SwirlPicture() {
  platform::ManualClock clock(kStart);
  platform::ScriptedKeyboard keys;
  platform::Random random;
  platform::SoftwareRenderer renderer(800, 600);
  platform::Graphics graphics(renderer, clock);
  swirl::Swirl demo(graphics, clock, keys, random);
  for (int frame = 0; frame < 30 * 60; ++frame) demo.Frame();
  return CutSquare(renderer.Front(), 100, 0, 600);
}

// worms after 40 simulated seconds: the tracks have crossed the screen a
// few times. The square is the middle of the 1024 x 768 screen.
Picture WormsPicture() {
  platform::ManualClock clock(kStart);
  platform::ScriptedKeyboard keys;
  platform::Random random;
  platform::SoftwareRenderer renderer(worms::kScreenWidth, worms::kScreenHeight);
  platform::Graphics graphics(renderer, clock);
  worms::Worms demo(graphics, clock, keys, random);
  for (int frame = 0; frame < 40 * 60; ++frame) demo.Frame();
  const int side = worms::kScreenHeight;
  return CutSquare(renderer.Front(), (worms::kScreenWidth - side) / 2, 0, side);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_icons OUT_DIR SIZE...\n");
    return 2;
  }
  const std::filesystem::path outDir = argv[1];
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) {
    char* end = nullptr;
    const long size = std::strtol(argv[i], &end, 10);
    if (*end != '\0' || size < 1 || size > 1024) {
      std::fprintf(stderr, "make_icons: not a size from 1 to 1024: %s\n", argv[i]);
      return 2;
    }
    sizes.push_back(static_cast<int>(size));
  }

  const struct {
    const char* name;
    Picture picture;
  } icons[] = {{"swirl", SwirlPicture()}, {"worms", WormsPicture()}};
  for (int size : sizes) {
    const std::string square = std::to_string(size) + "x" + std::to_string(size);
    const std::filesystem::path dir = outDir / square / "apps";
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
      std::fprintf(stderr, "make_icons: cannot make %s: %s\n", dir.c_str(), error.message().c_str());
      return 1;
    }
    for (const auto& icon : icons) {
      if (!WritePng(ScaleDown(icon.picture, size), dir / (std::string(icon.name) + ".png"))) return 1;
    }
  }
  return 0;
}
