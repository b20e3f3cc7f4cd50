// Prints a checksum of every frame of seeded swirl and worms runs, composited
// by the core with a simulated clock and no keys:
//   frame_checksums [--bgra] [SWIRL_FRAMES [WORMS_FRAMES]]
// (--bgra: the frames drawn in the channel order B, G, R, A, as for most
// screens, rather than R, G, B, A; the checksums must be the same).
// (default 6000 and 3000: swirl's particles live their whole lives many
// times over, through many colour ramps and motion shuffles; worms' colours
// go round four times). Built for this machine and for every other place
// the programs run (arm64 under qemu, WebAssembly under node, Windows under
// wine), the outputs must be the same: the same core gives the same pixels
// everywhere, for as long as a program runs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/clock.h"
#include "core/graphics.h"
#include "core/keyboard.h"
#include "core/random.h"
#include "core/software_renderer.h"
#include "swirl/swirl.h"
#include "worms/worms.h"

namespace {

platform::ChannelOrder order = platform::ChannelOrder::kRgba;

// FNV-1a with 64-bit state over the frame's pixels as 0xAARRGGBB, a pixel
// at a step (top row first), whatever order they are drawn in.
uint64_t Checksum(const platform::FrameBuffer& frame) {
  uint64_t hash = 0xCBF29CE484222325ull;
  const uint32_t* pixels = frame.Data();
  const std::size_t size = static_cast<std::size_t>(frame.Width()) * frame.Height();
  for (std::size_t i = 0; i < size; ++i) {
    hash = (hash ^ platform::ToArgb(pixels[i], frame.Order())) * 0x100000001B3ull;
  }
  return hash;
}

// Runs `frames` frames of a Program on a screenless renderer and prints
// each shown frame's checksum.
template <class Program>
int Run(const char* name, int width, int height, platform::Millis start, int frames) {
  platform::ManualClock clock(start);
  platform::ScriptedKeyboard keys;
  platform::Random random;
  platform::SoftwareRenderer renderer(width, height, nullptr, order);
  platform::Graphics graphics(renderer, clock);
  Program program(graphics, clock, keys, random);
  for (int i = 0; i < frames; ++i) {
    if (!program.Frame()) {
      std::fprintf(stderr, "frame_checksums: %s ended at frame %d\n", name, i);
      return 1;
    }
    std::printf("%s %d %016llx\n", name, i, static_cast<unsigned long long>(Checksum(renderer.Front())));
  }
  return 0;
}

// Draws placed exactly halfway between two of the compositor's 1/256
// pixel steps: the snap must round them to even on every machine (an x86
// conversion does; arm64's and WebAssembly's are told to), or the
// pictures differ.
int RunTies() {
  platform::ManualClock clock;
  platform::SoftwareRenderer renderer(64, 64, nullptr, order);
  platform::Graphics graphics(renderer, clock);
  platform::Image ball(8, 8);
  platform::Pixmap& pixels = ball.Lock(0);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) pixels.WritePixel(x, y, (x + y) % 3 ? 0xFFFFFFFFu : 0xFF000000u);
  }
  ball.Unlock(0);
  graphics.SetBlend(platform::kLightBlend);
  for (int i = 0; i < 128; ++i) {
    graphics.Cls();
    const float tie = static_cast<float>(2 * i + 1) / 512.0f;  // (i + 0.5) / 256
    graphics.SetScale(1.0f + static_cast<float>(i % 8) / 4.0f, 1.0f + static_cast<float>(i / 8) / 8.0f);
    graphics.DrawImage(ball, 20.0f + tie, 24.0f - tie);
    graphics.Flip(0);
    std::printf("ties %d %016llx\n", i, static_cast<unsigned long long>(Checksum(renderer.Front())));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--bgra") == 0) {
    order = platform::ChannelOrder::kBgra;
    --argc;
    ++argv;
  }
  const int swirlFrames = argc > 1 ? std::atoi(argv[1]) : 6000;
  const int wormsFrames = argc > 2 ? std::atoi(argv[2]) : 3000;
  if (argc > 3 || swirlFrames <= 0 || wormsFrames <= 0) {
    std::fprintf(stderr, "usage: frame_checksums [--bgra] [SWIRL_FRAMES [WORMS_FRAMES]]\n");
    return 2;
  }
  RunTies();
  if (Run<swirl::Swirl>("swirl", 800, 600, 5000, swirlFrames) != 0) return 1;
  return Run<worms::Worms>("worms", worms::kScreenWidth, worms::kScreenHeight, 7000, wormsFrames);
}
