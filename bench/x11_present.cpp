// What a present costs in an X11 window (DISPLAY), worms' kind of frame
// beside a whole new frame: `x11_present [PRESENTS]` (default 600 of each)
// opens a 1024 x 768 window and prints the median and 90th percentile time
// of a Show, until the X server has done its puts, for
//  - worms' frames: six 50 x 50 discs drawn since the picture was last
//    shown, the window updated wherever the two paintings differ (here the
//    whole frame, as after a minute of worms);
//  - whole frames: everything changed since both pictures.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/app.h"
#include "x11/x11_backend.h"

using namespace platform;

namespace {

struct Figures {
  double median, p90;
};

Figures TimeShows(Backend& backend, std::vector<std::vector<uint32_t>>& frames, const FrameDamage& damage,
                  int presents) {
  std::vector<double> took;
  for (int i = 0; i < presents; ++i) {
    const auto start = std::chrono::steady_clock::now();
    backend.FrameScreen().Show(FrameView{frames[i % 2].data(), 1024, 768, 1024}, damage, false);
    backend.WaitUntilPresented();
    took.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(took.begin(), took.end());
  return {took[took.size() / 2], took[took.size() * 9 / 10]};
}

}  // namespace

int main(int argc, char** argv) {
  const int presents = argc > 1 ? std::atoi(argv[1]) : 600;
  auto app = App::Open("x11_present", GraphicsMode{1024, 768, 0, 60});
  if (app == nullptr) return 1;
  auto& backend = static_cast<X11Backend&>(app->backend());
  std::vector<std::vector<uint32_t>> frames(2, std::vector<uint32_t>(1024 * 768));
  for (std::size_t i = 0; i < frames[0].size(); ++i) {
    frames[0][i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    frames[1][i] = ~frames[0][i] | 0xFF000000u;
  }
  const DamageRegion whole(Rect{0, 0, 1024, 768});
  TimeShows(backend, frames, FrameDamage{whole, whole}, 2);  // both pictures whole once
  FrameDamage worms{whole, {}};
  for (int disc = 0; disc < 6; ++disc) {
    const int x = 60 + disc * 160, y = 80 + disc * 110;
    worms.sinceBeforeLast.Add(Rect{x, y, x + 50, y + 50});
  }
  const Figures wormsFrame = TimeShows(backend, frames, worms, presents);
  const Figures wholeFrame = TimeShows(backend, frames, FrameDamage{whole, whole}, presents);
  std::printf("x11_present (%s): %d presents each: worms' frame median %.3f ms (p90 %.3f); "
              "whole 1024x768 frame median %.3f ms (p90 %.3f)\n",
              backend.SharedMemory() ? "MIT-SHM" : "plain puts", presents, wormsFrame.median, wormsFrame.p90,
              wholeFrame.median, wholeFrame.p90);
  return 0;
}
