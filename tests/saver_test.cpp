// The screen savers in the core: what counts as the user coming back, and
// that a saver shows its demo's own frames at the demo's own pace.
#include "core/app.h"
#include "support/simulated_backend.h"
#include "swirl/swirl.h"
#include "worms/worms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace platform;

namespace {

using platform::testing::OpenSimulated;
using platform::testing::SimulatedBackend;

constexpr int kEndedByTheTest = 99;

// A run of Demo through App as `options` open it, ended by the test after
// `pumps` pumps; `script` plays at every pump, given the pump's number.
// Returns the exit code; the backend's log is left in `log`.
// With `checksums`, each frame's time and pixels are logged.
template <class Demo>
int RunThrough(const GraphicsMode& mode, const BackendOptions& options, int pumps,
               std::function<void(BackendEvents&, int)> script, std::vector<std::string>& log,
               bool checksums = false) {
  auto app = App::OpenWith("demo", mode, options, &OpenSimulated);
  SimulatedBackend& backend = *SimulatedBackend::opened;
  backend.checksums = checksums;
  backend.onPump = [&] {
    if (script) script(backend.events, backend.pumps);
    if (backend.pumps == pumps) backend.events.TerminationRequested(kEndedByTheTest);
  };
  const int code = RunDemo<Demo>(*app);
  log = backend.log;
  return code;
}

BackendOptions Saver() {
  BackendOptions options;
  options.screenSaver = true;
  return options;
}

TEST(SaverActivity, ThePointerCountsOnlyOnceItLeavesTheJitterAroundWhereItFirstWas) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> positions;
    int firstActivity;  // the index of the first position that counts, or -1
  };
  const int j = SaverActivity::kJitter;
  const Case cases[] = {
      {"the first position is where it was, however far", {{5000, -3000}}, -1},
      {"a pixel's jitter either way", {{100, 100}, {101, 100}, {99, 101}, {100, 99}, {101, 101}}, -1},
      {"to the jitter's edge and no further", {{100, 100}, {100 + j, 100 - j}, {100 - j, 100 + j}}, -1},
      {"a pixel past it to the right", {{100, 100}, {101 + j, 100}}, 1},
      {"a pixel past it to the left", {{100, 100}, {99 - j, 100}}, 1},
      {"a pixel past it upwards", {{100, 100}, {100, 99 - j}}, 1},
      {"a pixel past it downwards", {{100, 100}, {100, 101 + j}}, 1},
      {"small steps drifting away, from the first position",
       {{100, 100}, {102, 100}, {104, 100}, {106, 100}}, 3},
  };
  for (const Case& c : cases) {
    SaverActivity activity;
    int first = -1;
    for (std::size_t i = 0; i < c.positions.size() && first < 0; ++i) {
      if (activity.PointerAt(c.positions[i].first, c.positions[i].second)) first = static_cast<int>(i);
    }
    EXPECT_EQ(first, c.firstActivity) << c.what;
  }
}

TEST(Saver, TheUsersReturnEndsASaverWithStatus0AndNothingEndsTheProgram) {
  struct Case {
    const char* what;
    std::function<void(BackendEvents&)> report;
    bool endsASaver;
  };
  const Case cases[] = {
      {"a key pressed", [](BackendEvents& e) { e.KeyPressed('A', false); }, true},
      {"a key the program does not use", [](BackendEvents& e) { e.KeyPressed(0xFF, false); }, true},
      {"an auto-repeat without its press (a key held from before)",
       [](BackendEvents& e) { e.KeyPressed('A', true); }, false},
      {"a key released", [](BackendEvents& e) { e.KeyReleased('A'); }, false},
      {"a button pressed", [](BackendEvents& e) { e.SaverButtonPressed(); }, true},
      {"the pointer jittering",
       [](BackendEvents& e) {
         e.SaverPointerAt(300, 200);
         e.SaverPointerAt(301, 199);
       },
       false},
      {"the pointer moved",
       [](BackendEvents& e) {
         e.SaverPointerAt(300, 200);
         e.SaverPointerAt(340, 200);
       },
       true},
      {"the focus lost and gained", [](BackendEvents& e) {
         e.FocusLost();
         e.FocusGained({});
       },
       false},
  };
  for (const Case& c : cases) {
    for (const bool saver : {true, false}) {
      std::vector<std::string> log;
      const auto script = [&](BackendEvents& events, int pump) {
        if (pump == 20) c.report(events);
      };
      const int code = RunThrough<swirl::Swirl>(GraphicsMode{800, 600, 0, 60}, saver ? Saver() : BackendOptions{}, 200,
                                         script, log);
      EXPECT_EQ(code, saver && c.endsASaver ? 0 : kEndedByTheTest) << c.what << (saver ? ", a saver" : ", the program");
    }
  }
}

template <class Demo>
void ExpectTheSaverShowsTheProgramsFrames(const GraphicsMode& mode) {
  // The saver's run sees the pointer's jitter all along; the program's
  // sees nothing.
  const auto jitter = [](BackendEvents& events, int pump) { events.SaverPointerAt(500 + pump % 3, 400); };
  std::vector<std::string> program, saver;
  ASSERT_EQ(RunThrough<Demo>(mode, BackendOptions{}, 600, nullptr, program, true), kEndedByTheTest);
  ASSERT_EQ(RunThrough<Demo>(mode, Saver(), 600, jitter, saver, true), kEndedByTheTest);
  ASSERT_GT(std::count_if(program.begin(), program.end(), [](const std::string& s) { return s.starts_with("prepare"); }),
            100);
  // Every wait, frame and present the same, in the same order.
  EXPECT_EQ(saver, program);
}

TEST(Saver, SwirlsSaverShowsSwirlsFramesAtItsPace) {
  ExpectTheSaverShowsTheProgramsFrames<swirl::Swirl>(GraphicsMode{800, 600, 0, 60});
}

TEST(Saver, WormsSaverShowsWormsFramesAtItsPace) {
  ExpectTheSaverShowsTheProgramsFrames<worms::Worms>(
      GraphicsMode{worms::kScreenWidth, worms::kScreenHeight, 32, 60});
}

}  // namespace
