// Frame costs of swirl on the offscreen OpenGL driver (Mesa's llvmpipe):
// the real frame at the steady state of the longest particle life, drawn by
// the software compositor ("fast") and by the GL quad reference path
// ("glquads"), and a flood of marks to see how many fit in a 16 ms frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "support/gl_quad_renderer.h"
#include "support/offscreen_gl.h"
#include "swirl/swirl.h"
#include "support/test_support.h"

using namespace platform;

namespace {

using platform::testing::ForwardingRenderer;

std::unique_ptr<testing::OffscreenGl> OpenOffscreen() {
  auto offscreen = std::make_unique<testing::OffscreenGl>();
  if (offscreen->backend == nullptr) {
    std::fprintf(stderr, "swirl_bench: %s\n", offscreen->error.Message().c_str());
    return nullptr;
  }
  return offscreen;
}

// The clock advances as a 60 Hz display would (16, 17, 17 ms), so that a
// particle is born every 100 ms: a little more load than the program's own
// 16 ms frames give.
void NextFrameTime(ManualClock& clock, int frame) { clock.Advance(frame % 3 == 0 ? 16 : 17); }

// Times each frame so the median and the 99th percentile can be reported
// beside Google Benchmark's mean.
class FrameTimes {
 public:
  template <class Frame>
  void Time(benchmark::State& state, Frame&& frame) {
    const auto start = std::chrono::steady_clock::now();
    frame();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    times_.push_back(seconds * 1e3);
  }
  void Report(benchmark::State& state) {
    if (times_.empty()) return;
    std::sort(times_.begin(), times_.end());
    state.counters["median_ms"] = times_[times_.size() / 2];
    state.counters["p99_ms"] = times_[times_.size() * 99 / 100];
  }

 private:
  std::vector<double> times_;
};

enum class Path { kFast, kGlQuads, kCpuOnly };

void SwirlFrame(benchmark::State& state, Path path) {
  auto offscreen = OpenOffscreen();
  if (!offscreen) {
    state.SkipWithError("no offscreen OpenGL");
    return;
  }
  testing::OffscreenGlBackend* window = offscreen->backend.get();
  SoftwareRenderer fast(800, 600, &window->FrameScreen());
  SoftwareRenderer cpuOnly(800, 600);
  GlQuadRenderer glquads(window->Surface(), 800, 600);
  ForwardingRenderer renderer(800, 600);
  ManualClock clock(1);
  ScriptedKeyboard keys;
  Random random;
  Graphics graphics(renderer, clock);
  swirl::Swirl demo(graphics, clock, keys, random);
  demo.life = 2000;
  // Beyond life + 100 frames every particle alive was born in the run and
  // births and deaths balance.
  int frame = 0;
  for (; frame < 2400; ++frame) {
    NextFrameTime(clock, frame);
    demo.Frame();
  }
  renderer.Use(path == Path::kFast ? static_cast<Renderer*>(&fast) : path == Path::kCpuOnly ? static_cast<Renderer*>(&cpuOnly) : &glquads);
  std::size_t marks = 0, particles = 0;
  FrameTimes times;
  for (auto _ : state) {
    NextFrameTime(clock, frame++);
    marks += demo.ttList.Count();
    particles += demo.tpList.Count();
    times.Time(state, [&] {
      demo.Frame();
      window->WaitUntilPresented();
    });
  }
  times.Report(state);
  state.counters["marks"] = double(marks) / double(state.iterations());
  state.counters["particles"] = double(particles) / double(state.iterations());
}

struct Mark {
  float x, y, al;
  int r, g, b;
};

// The marks of a swirl at its steady state: their sizes, colours and places.
std::vector<Mark> SteadySwirlMarks() {
  ForwardingRenderer nowhere(800, 600);
  ManualClock clock(1);
  ScriptedKeyboard keys;
  Random random;
  Graphics graphics(nowhere, clock);
  swirl::Swirl demo(graphics, clock, keys, random);
  demo.life = 2000;
  for (int frame = 0; frame < 2400; ++frame) {
    NextFrameTime(clock, frame);
    demo.Frame();
  }
  std::vector<Mark> marks;
  for (auto walk = demo.ttList.ObjectEnumerator(); walk.HasNext();) {
    const swirl::TT* m = walk.NextObject();
    marks.push_back(Mark{float(m->x), float(m->y), m->al, m->r, m->g, m->b});
  }
  return marks;
}

// Marks in a flood, to see how many fit in a 16 ms frame: Marks
// draws a steady swirl's marks over and over, each round shifted a little,
// so they have its mix of sizes and lie where it puts them; otherwise they
// (MarksScattered) are scattered over the whole window, which uses the
// caches worst.
void FloodOfMarks(benchmark::State& state, bool swirlLike) {
  auto offscreen = OpenOffscreen();
  if (!offscreen) {
    state.SkipWithError("no offscreen OpenGL");
    return;
  }
  testing::OffscreenGlBackend* window = offscreen->backend.get();
  SoftwareRenderer renderer(800, 600, &window->FrameScreen());
  ManualClock clock;
  Graphics graphics(renderer, clock);
  const Image ball = platform::testing::BallImage();

  const int count = static_cast<int>(state.range(0));
  std::vector<Mark> marks;
  marks.reserve(static_cast<std::size_t>(count));
  if (swirlLike) {
    const std::vector<Mark> steady = SteadySwirlMarks();
    for (int round = 0; static_cast<int>(marks.size()) < count; ++round) {
      const float dx = float(round * 7 % 41 - 20), dy = float(round * 11 % 31 - 15);
      for (const Mark& m : steady) {
        if (static_cast<int>(marks.size()) == count) break;
        marks.push_back(Mark{m.x + dx, m.y + dy, m.al, m.r, m.g, m.b});
      }
    }
  } else {
    float al = 1.0f;
    for (int i = 0; i < count; ++i) {
      marks.push_back(Mark{float((i * 37) % 800), float((i * 53) % 600), al, i & 255, (i * 7) & 255,
                           (i * 13) & 255});
      al -= 0.05f;
      if (!(al > 0.0f)) al = 1.0f;
    }
  }

  FrameTimes times;
  for (auto _ : state) {
    times.Time(state, [&] {
      graphics.Cls();
      graphics.SetBlend(kLightBlend);
      for (const Mark& m : marks) {
        graphics.SetColor(m.r, m.g, m.b);
        graphics.SetScale(m.al, m.al);
        graphics.DrawImage(ball, m.x, m.y);
      }
      graphics.Flip(0);
      window->WaitUntilPresented();
    });
  }
  times.Report(state);
  state.counters["marks"] = double(count);
}

void Marks(benchmark::State& state) { FloodOfMarks(state, true); }
void MarksScattered(benchmark::State& state) { FloodOfMarks(state, false); }

}  // namespace

BENCHMARK_CAPTURE(SwirlFrame, fast, Path::kFast)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK_CAPTURE(SwirlFrame, glquads, Path::kGlQuads)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
// The frame's work without presenting: what the CPU spends of it.
BENCHMARK_CAPTURE(SwirlFrame, no_present, Path::kCpuOnly)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(Marks)->Arg(200000)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(MarksScattered)->Arg(200000)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
