// A million frames of the swirl's logic: the population stays bounded and
// memory stays flat.
#include <gtest/gtest.h>

#include <cstdio>
#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <unistd.h>
#endif

#include "swirl/swirl.h"
#include "support/test_support.h"

using namespace platform;

namespace {

long ResidentKiB() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return static_cast<long>(counters.WorkingSetSize / 1024);
#else
  long pages = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return -1;
  const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
  std::fclose(statm);
  return read == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
#endif
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

}  // namespace

TEST(SwirlSoak, AMillionFramesStayBounded) {
  // The clock starts a minute before 2^31 and passes it early in the run
  // (a million 16 ms frames are about 4.4 hours).
  ManualClock clock(0x7FFF0000u);
  ScriptedKeyboard keys;
  Random random;
  platform::testing::ForwardingRenderer renderer(800, 600);  // draws go nowhere
  Graphics graphics(renderer, clock);
  swirl::Swirl demo(graphics, clock, keys, random);
  demo.life = 2000;  // the longest life: the most particles
  const std::size_t particleBound = static_cast<std::size_t>((demo.life + 100) / 6.25 + 2);
  // Emulated (another machine's build run under an emulator) or sanitized
  // builds run slower: they take fewer frames, the wrap still crossed.
#if defined(DEMOS_SOAK_FRAMES)
  const int frames = DEMOS_SOAK_FRAMES;
#else
  const int frames = kSanitized ? 200000 : 1000000;
#endif
  std::size_t mostParticles = 0, mostMarks = 0;
  long residentAtCheckpoint = 0;
  for (int frame = 1; frame <= frames; ++frame) {
    ASSERT_TRUE(demo.Frame());
    mostParticles = std::max(mostParticles, demo.tpList.Count());
    mostMarks = std::max(mostMarks, demo.ttList.Count());
    ASSERT_LE(demo.tpList.Count(), particleBound) << "frame " << frame;
    ASSERT_LE(demo.ttList.Count(), 20 * particleBound) << "frame " << frame;
    if (frame == frames / 10) residentAtCheckpoint = ResidentKiB();
  }
  std::printf("most particles %zu (bound %zu), most marks %zu, frames %d, clock now %u\n",
              mostParticles, particleBound, mostMarks, frames, clock.Millisecs());
  // The population really got to its steady state.
  EXPECT_GT(mostParticles, particleBound * 8 / 10);
  EXPECT_GT(mostMarks, 20 * particleBound * 8 / 10);
  const long residentAtEnd = ResidentKiB();
  std::printf("resident memory: %ld KiB at frame %d, %ld KiB at the end\n", residentAtCheckpoint,
              frames / 10, residentAtEnd);
  if (!kSanitized) {
    EXPECT_LE(residentAtEnd - residentAtCheckpoint, 4 * 1024);
  }
}
