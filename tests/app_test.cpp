// The core's App on a simulated backend: when events are pumped, what the
// backend's reports do to a run, and how failures reach the user.
#include "core/app.h"
#include "core/timer.h"
#include "support/simulated_backend.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace platform;

namespace {

using platform::testing::OpenSimulated;
using platform::testing::SimulatedBackend;

SimulatedBackend*& opened = SimulatedBackend::opened;
bool& failOpen = SimulatedBackend::failOpen;

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    failOpen = false;
    SimulatedBackend::closedWith = -1;
  }
  std::unique_ptr<App> Open(GraphicsMode mode = GraphicsMode{800, 600, 0, 60}) {
    auto app = App::OpenWith("demo", mode, BackendOptions{}, &OpenSimulated);
    if (app) opened->log.clear();
    return app;
  }
};

}  // namespace

TEST_F(AppTest, KeyQueriesPollAndWaitsPumpForTheirWholeLength) {
  auto app = Open();
  app->keyboard().KeyHit(kKeyEscape);
  app->keyboard().KeyDown(kKeyEscape);
  app->clock().Delay(10);
  app->clock().WaitUntil(app->clock().Now() + 6 * kNanosPerMilli);
  app->clock().Delay(0);
  app->clock().WaitUntil(app->clock().Now());
  EXPECT_EQ(opened->log, (std::vector<std::string>{"poll", "poll", "wait 10", "wait 6"}));
}

TEST_F(AppTest, AFrameThatDidNotWaitGivesThePlatformTheThreadBeforeItIsShown) {
  auto app = Open();
  Graphics& graphics = app->graphics();
  graphics.Flip(0);  // a late frame: no wait since the last one
  app->clock().Delay(5);
  graphics.Flip(0);  // it waited
  graphics.Flip(0);
  EXPECT_EQ(opened->log, (std::vector<std::string>{"wait 0", "prepare", "present", "wait 5", "prepare",
                                                   "present", "wait 0", "prepare", "present"}));
}

TEST_F(AppTest, AFrameStartedByATimerTickIsReadiedThenPresentedAFixedTimeAfterTheTick) {
  auto app = Open();
  Clock& clock = app->clock();
  TTimer timer(clock, 60.0);
  timer.Wait();  // the tick at 1016 ms
  opened->now += 2 * kNanosPerMilli;  // the frame's drawing
  opened->log.clear();
  app->graphics().Flip(0);
  EXPECT_EQ(opened->log, (std::vector<std::string>{"prepare", "wait " + std::to_string(kPresentAfterTick / kNanosPerMilli - 2),
                                                   "present"}));
  EXPECT_EQ(opened->now, 1016 * kNanosPerMilli + kPresentAfterTick);

  // A frame readied too late is presented at once.
  timer.Wait();
  opened->now += kPresentAfterTick + kNanosPerMilli;
  opened->log.clear();
  app->graphics().Flip(0);
  EXPECT_EQ(opened->log, (std::vector<std::string>{"prepare", "present"}));

  // A frame no tick started (worms') and one paced by the vertical blank
  // go out at once.
  app->clock().Delay(3);
  opened->log.clear();
  app->graphics().Flip(0);
  timer.Wait();
  app->graphics().Flip(1);
  EXPECT_EQ(opened->log, (std::vector<std::string>{"prepare", "present", "wait 7", "prepare", "present"}));
}

TEST_F(AppTest, ReportedKeysFollowTheCoreRules) {
  auto app = Open();
  opened->onPump = [] {
    opened->events.KeyPressed(kKeyEscape, false);
    opened->events.KeyPressed(kKeyEscape, true);
    opened->events.KeyPressed(-1, false);  // untranslatable keys go nowhere
    opened->events.KeyPressed(96, false);  // nor those the programs cannot name (the keypad's 0)
    opened->onPump = nullptr;
  };
  EXPECT_EQ(app->keyboard().KeyHit(kKeyEscape), 1);
  EXPECT_TRUE(app->keyboard().KeyDown(kKeyEscape));
  EXPECT_EQ(app->keyboard().KeyHit(96), 0);
  // Keys down when the focus comes are held, not pressed, whatever else
  // the platform reports with them.
  opened->onPump = [] {
    const int down[] = {'A', 96, -1};
    opened->events.FocusGained(down);
    opened->onPump = nullptr;
  };
  EXPECT_FALSE(app->keyboard().KeyDown('A'));
  EXPECT_EQ(app->keyboard().KeyHit('A'), 0);
}

TEST_F(AppTest, ATerminationRequestEndsTheRunWithItsCode) {
  auto app = Open();
  EXPECT_TRUE(app->Running());
  opened->onPump = [] { opened->events.TerminationRequested(143); };
  app->keyboard().KeyHit(kKeyEscape);
  EXPECT_FALSE(app->Running());
  opened->events.TerminationRequested(130);  // the first one counts
  EXPECT_EQ(app->Exit(), 143);
  app.reset();
  EXPECT_EQ(SimulatedBackend::closedWith, 143) << "the backend is told how the program ends";
}

TEST_F(AppTest, ADisplayGoneEndsTheRunWithOneLineAndStatus1) {
  auto app = Open();
  opened->events.DisplayGone({DisplayErrorCode::kDisplayLost, "the Wayland compositor closed the connection"});
  EXPECT_FALSE(app->Running());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(app->Exit(), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "demo: lost the display (the Wayland compositor closed the connection)\n");
}

TEST_F(AppTest, AFailedOpenSaysWhyInOneLine) {
  failOpen = true;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(App::OpenWith("swirl", GraphicsMode{}, BackendOptions{}, &OpenSimulated), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "swirl: cannot open the display: no display is available (neither DISPLAY nor "
            "WAYLAND_DISPLAY is set)\n");
}

TEST_F(AppTest, ALostFullScreenDisplayIsNeitherDrawnOnNorShown) {
  auto app = Open(GraphicsMode{1024, 768, 32, 60});
  opened->events.DisplayLost(true);
  app->graphics().Cls();
  app->graphics().Flip(0);
  opened->events.DisplayLost(false);
  app->graphics().Flip(0);
  EXPECT_EQ(opened->log, (std::vector<std::string>{"wait 0", "prepare", "present"}));
}

TEST_F(AppTest, PacedFlipsAreCalibratedOnlyForAFullScreenThatOffersTheVerticalBlank) {
  // Calibration presents with vsync for up to a second; the simulated
  // presents take no time, so it gives up after the second.
  auto window = Open();
  EXPECT_TRUE(opened->log.empty()) << "a window is not calibrated";
  auto fullScreen = Open(GraphicsMode{1024, 768, 32, 60});
  EXPECT_TRUE(opened->log.empty()) << "nothing to calibrate without a vertical blank";
}

TEST(DisplayErrors, EveryErrorHasItsMessage) {
  for (DisplayErrorCode code : {DisplayErrorCode::kNoDisplay, DisplayErrorCode::kDisplayUnreachable,
                                DisplayErrorCode::kOffscreenUnavailable, DisplayErrorCode::kWindowFailed,
                                DisplayErrorCode::kGraphicsContextFailed, DisplayErrorCode::kNoCanvas,
                                DisplayErrorCode::kCanvasRefused, DisplayErrorCode::kDisplayLost,
                                DisplayErrorCode::kTimerFailed}) {
    EXPECT_FALSE((DisplayError{code, ""}.Message().empty())) << static_cast<int>(code);
  }
  EXPECT_EQ((DisplayError{DisplayErrorCode::kWindowFailed, "no memory"}.Message()),
            "cannot create the window (no memory)");
}
