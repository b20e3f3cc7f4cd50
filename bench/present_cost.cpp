// What a present costs in the Windows backend's window, the changed box
// beside the whole frame: `present_cost [PRESENTS]` (default 400 of each)
// opens swirl's 800 x 600 window, shows frames whose changed box is a
// swirl-sized box, then whole frames, and prints the median and 90th
// percentile time of a Show (until GDI has flushed it) for each.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app.h"

using namespace platform;

namespace {

struct Figures {
  double median, p90;
};

Figures TimeShows(Screen& screen, std::vector<std::vector<uint32_t>>& frames, const Rect& box, int presents) {
  std::vector<double> took;
  for (int i = 0; i < presents; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const DamageRegion changed(box);
    screen.Show(frames[i % 2].data(), 800, 600, FrameDamage{changed, changed}, false);
    GdiFlush();
    took.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(took.begin(), took.end());
  return {took[took.size() / 2], took[took.size() * 9 / 10]};
}

}  // namespace

int main(int argc, char** argv) {
  const int presents = argc > 1 ? std::atoi(argv[1]) : 400;
  auto app = App::Open("present_cost", GraphicsMode{800, 600, 0, 60, 0});
  if (app == nullptr) return 1;
  std::vector<std::vector<uint32_t>> frames(2, std::vector<uint32_t>(800 * 600));
  for (std::size_t i = 0; i < frames[0].size(); ++i) {
    frames[0][i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    frames[1][i] = ~frames[0][i] | 0xFF000000u;
  }
  Screen& screen = app->backend().FrameScreen();
  const DamageRegion all(Rect{0, 0, 800, 600});
  screen.Show(frames[0].data(), 800, 600, FrameDamage{all, all}, false);  // the whole picture once
  // About what swirl's trails span: a box around the screen centre.
  const Figures box = TimeShows(screen, frames, {250, 150, 550, 450}, presents);
  const Figures whole = TimeShows(screen, frames, {0, 0, 800, 600}, presents);
  std::printf("present_cost: %d presents each: 300x300 box median %.3f ms (p90 %.3f); "
              "800x600 frame median %.3f ms (p90 %.3f)\n",
              presents, box.median, box.p90, whole.median, whole.p90);
  return 0;
}
