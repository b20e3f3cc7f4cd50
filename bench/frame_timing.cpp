// Runs swirl or worms for a while in a real window, exactly as the programs
// do, and reports the spacing of their presents and the CPU they use over
// SECONDS, after WARMUP seconds (swirl needs about 35 to fill up):
//   frame_timing swirl|worms SECONDS [WARMUP [LIFE]]
// LIFE sets swirl's particle life in frames (500-2000; else drawn at
// random, as the program does), so that runs can be compared.
// A frame counts as shown once the backend says it is on the display
// (Backend::WaitUntilPresented), on whichever backend this build has.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/app.h"
#include "bench/process_cpu_time.h"
#include "swirl/swirl.h"
#include "worms/worms.h"

using namespace platform;

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5 ||
      (std::strcmp(argv[1], "swirl") != 0 && std::strcmp(argv[1], "worms") != 0)) {
    std::fprintf(stderr, "usage: frame_timing swirl|worms SECONDS [WARMUP [LIFE]]\n");
    return 2;
  }
  const bool swirl = std::strcmp(argv[1], "swirl") == 0;
  const double seconds = std::atof(argv[2]);
  const double warmup = argc >= 4 ? std::atof(argv[3]) : 0.0;
  const int life = argc == 5 ? std::atoi(argv[4]) : 0;
  const GraphicsMode mode = swirl ? GraphicsMode{800, 600, 0, 60} : GraphicsMode{1024, 768, 32, 60};

  auto app = App::Open("frame_timing", mode);
  if (app == nullptr) return 1;
  std::unique_ptr<swirl::Swirl> swirlDemo;
  std::unique_ptr<worms::Worms> wormsDemo;
  if (swirl) {
    swirlDemo = std::make_unique<swirl::Swirl>(app->graphics(), app->clock(), app->keyboard(), app->random());
    if (life > 0) swirlDemo->life = life;
  } else {
    wormsDemo = std::make_unique<worms::Worms>(app->graphics(), app->clock(), app->keyboard(), app->random());
  }
  // A frame ends with its present (swirl then only asks for Escape).
  std::vector<std::chrono::steady_clock::time_point> shownAt;
  auto elapsed = [](std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
  };
  auto start = std::chrono::steady_clock::now();
  double cpuStart = ProcessCpuSeconds();
  bool warm = warmup <= 0.0;
  std::size_t mostMarks = 0, mostParticles = 0;
  while (!warm || elapsed(start) < seconds) {
    if (!warm && elapsed(start) >= warmup) {
      warm = true;
      start = std::chrono::steady_clock::now();
      cpuStart = ProcessCpuSeconds();
      shownAt.clear();
    }
    const bool goOn = swirl ? swirlDemo->Frame() : wormsDemo->Frame();
    app->backend().WaitUntilPresented();
    shownAt.push_back(std::chrono::steady_clock::now());
    if (!goOn || !app->Running()) break;
    if (swirl) {
      mostMarks = std::max(mostMarks, swirlDemo->ttList.Count());
      mostParticles = std::max(mostParticles, swirlDemo->tpList.Count());
    }
  }
  const double wall = elapsed(start);
  const double cpu = ProcessCpuSeconds() - cpuStart;

  std::vector<double> spacing;
  for (std::size_t i = 1; i < shownAt.size(); ++i) {
    spacing.push_back(std::chrono::duration<double, std::milli>(shownAt[i] - shownAt[i - 1]).count());
  }
  std::sort(spacing.begin(), spacing.end());
  if (spacing.empty()) {
    std::fprintf(stderr, "frame_timing: no frames\n");
    return 1;
  }
  std::printf("%s: %zu frames in %.1f s; spacing median %.2f ms, p99 %.2f ms, max %.2f ms; CPU %.1f%% of one core\n",
              argv[1], shownAt.size(), wall, spacing[spacing.size() / 2],
              spacing[spacing.size() * 99 / 100], spacing.back(), 100.0 * cpu / wall);
  if (swirl) std::printf("swirl: at most %zu particles and %zu marks alive (life %d)\n", mostParticles, mostMarks, swirlDemo->life);
  return 0;
}
