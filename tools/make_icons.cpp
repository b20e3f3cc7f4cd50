// make_icons: the programs' icons, drawn by the programs themselves.
//
// Runs swirl's and worms' own logic on the CPU compositor, with no screen,
// a simulated clock and a fixed seed, until each picture has taken its
// shape; then cuts a square from the middle of the last frame, scales it
// down by averaging and writes it at each size asked for:
//
//   make_icons OUT_DIR SIZE...
//     writes OUT_DIR/<SIZE>x<SIZE>/apps/swirl.png and worms.png (the layout
//     of the hicolor icon theme), where built with libpng;
//   make_icons --source PROGRAM FILE SIZE...
//     writes the C++ source FILE that gives PROGRAM (swirl or worms) those
//     sizes of its icon (core/program_icon.h), for its window.
//
// The same seed and clock give the same pixels on every build.
#if DEMOS_ICONS_PNG
#include <png.h>
#endif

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

#if DEMOS_ICONS_PNG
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
#endif

// The C++ source that sets a program's icon: each size as 0xAARRGGBB.
bool WriteSource(const char* program, const std::vector<Picture>& sizes, const char* path) {
  std::FILE* file = std::fopen(path, "w");
  if (file == nullptr) {
    std::fprintf(stderr, "make_icons: cannot write %s\n", path);
    return false;
  }
  std::fprintf(file, "// %s's icon, drawn by make_icons --source: do not edit.\n", program);
  std::fprintf(file, "#include \"core/program_icon.h\"\n\nnamespace {\n\n");
  for (const Picture& picture : sizes) {
    std::fprintf(file, "const uint32_t kIcon%d[] = {", picture.width);
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
      const uint8_t* p = &picture.rgba[i];
      const uint32_t argb = uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
      std::fprintf(file, "%s0x%08Xu,", i % 32 == 0 ? "\n    " : " ", argb);
    }
    std::fprintf(file, "\n};\n");
  }
  std::fprintf(file, "const platform::IconImage kIcons[] = {\n");
  for (const Picture& picture : sizes) {
    std::fprintf(file, "    {%d, %d, kIcon%d},\n", picture.width, picture.height, picture.width);
  }
  std::fprintf(file, "};\nconst bool kSet = (platform::SetProgramIcons(kIcons), true);\n\n}  // namespace\n");
  return std::fclose(file) == 0;
}

// The sizes from the command line, from `first` on.
bool ReadSizes(int argc, char** argv, int first, std::vector<int>& sizes) {
  for (int i = first; i < argc; ++i) {
    char* end = nullptr;
    const long size = std::strtol(argv[i], &end, 10);
    if (*end != '\0' || size < 1 || size > 1024) {
      std::fprintf(stderr, "make_icons: not a size from 1 to 1024: %s\n", argv[i]);
      return false;
    }
    sizes.push_back(static_cast<int>(size));
  }
  return !sizes.empty();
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
  std::vector<int> sizes;
  if (argc >= 5 && std::strcmp(argv[1], "--source") == 0) {
    const bool swirl = std::strcmp(argv[2], "swirl") == 0;
    if ((!swirl && std::strcmp(argv[2], "worms") != 0) || !ReadSizes(argc, argv, 4, sizes)) {
      std::fprintf(stderr, "usage: make_icons --source swirl|worms FILE SIZE...\n");
      return 2;
    }
    const Picture picture = swirl ? SwirlPicture() : WormsPicture();
    std::vector<Picture> scaled;
    for (int size : sizes) scaled.push_back(ScaleDown(picture, size));
    return WriteSource(argv[2], scaled, argv[3]) ? 0 : 1;
  }
#if DEMOS_ICONS_PNG
  if (argc < 3 || !ReadSizes(argc, argv, 2, sizes)) {
    std::fprintf(stderr, "usage: make_icons OUT_DIR SIZE...\n");
    return 2;
  }
  const std::filesystem::path outDir = argv[1];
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
#else
  std::fprintf(stderr, "make_icons: built without libpng: only --source\n");
  return 2;
#endif
}
