// What a present costs in a window of this build's backend, the changed
// box beside the whole frame: `present_cost [PRESENTS]` (default 400 of
// each) opens swirl's 800 x 600 window, shows frames whose changed box is
// a swirl-sized box, then whole frames, and prints the median and 90th
// percentile time of a Show (until the frame is on the display:
// Backend::WaitUntilPresented) for each. Then worms' kind of frame: six
// discs painted over the frame before last, the two last frames differing
// everywhere. Then frames changed in several rectangles apart, presented
// one by one, beside the same presented as the box around them: which is
// cheaper. The window is as large as the display's scale makes it (the
// picture scaled into it).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/app.h"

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
    backend.FrameScreen().Show(FrameView{frames[i % 2].data(), 800, 600, 800}, damage, false);
    backend.WaitUntilPresented();
    took.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(took.begin(), took.end());
  return {took[took.size() / 2], took[took.size() * 9 / 10]};
}

Figures TimeShows(Backend& backend, std::vector<std::vector<uint32_t>>& frames, const DamageRegion& changed,
                  int presents) {
  return TimeShows(backend, frames, FrameDamage{changed, changed}, presents);
}

}  // namespace

int main(int argc, char** argv) {
  const int presents = argc > 1 ? std::atoi(argv[1]) : 400;
  auto app = App::Open("present_cost", GraphicsMode{800, 600, 0, 60});
  if (app == nullptr) return 1;
  std::vector<std::vector<uint32_t>> frames(2, std::vector<uint32_t>(800 * 600));
  for (std::size_t i = 0; i < frames[0].size(); ++i) {
    frames[0][i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    frames[1][i] = ~frames[0][i] | 0xFF000000u;
  }
  Backend& backend = app->backend();
  const DamageRegion all(Rect{0, 0, 800, 600});
  backend.FrameScreen().Show(FrameView{frames[0].data(), 800, 600, 800}, FrameDamage{all, all}, false);  // the whole picture once
  // About what swirl's trails span: a box around the screen centre.
  const Figures box = TimeShows(backend, frames, DamageRegion(Rect{250, 150, 550, 450}), presents);
  const Figures whole = TimeShows(backend, frames, all, presents);
  FrameDamage worms{all, {}};
  for (int disc = 0; disc < 6; ++disc) {
    const int x = 40 + disc * 120, y = 60 + disc * 80;
    worms.sinceBeforeLast.Add(Rect{x, y, x + 50, y + 50});
  }
  const Figures painted = TimeShows(backend, frames, worms, presents);
  std::printf("present_cost: %d presents each: 300x300 box median %.3f ms (p90 %.3f); "
              "800x600 frame median %.3f ms (p90 %.3f); worms' frame median %.3f ms (p90 %.3f)\n",
              presents, box.median, box.p90, whole.median, whole.p90, painted.median, painted.p90);
  // Rectangles apart, as the region keeps them: a handful of 40 x 40 marks
  // around a ring (swirl's particles), two 60 x 60 at opposite corners.
  struct Apart {
    const char* what;
    std::vector<Rect> rects;
  };
  const Apart cases[] = {
      {"6 rectangles 40x40 on a ring",
       {{380, 100, 420, 140}, {560, 200, 600, 240}, {560, 360, 600, 400}, {380, 460, 420, 500},
        {200, 360, 240, 400}, {200, 200, 240, 240}}},
      {"2 rectangles 60x60 in opposite corners", {{20, 20, 80, 80}, {720, 520, 780, 580}}},
  };
  for (const Apart& c : cases) {
    DamageRegion region;
    for (const Rect& area : c.rects) region.Add(area);
    const Figures each = TimeShows(backend, frames, region, presents);
    const Figures around = TimeShows(backend, frames, DamageRegion(region.Bounds()), presents);
    std::printf("present_cost: %s (%zu kept): one by one median %.3f ms (p90 %.3f); "
                "their box median %.3f ms (p90 %.3f)\n",
                c.what, region.Rects().size(), each.median, each.p90, around.median, around.p90);
  }
  return 0;
}
