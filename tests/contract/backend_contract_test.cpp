// The backend contract (platform/core/backend.h) checked on a real backend:
// one source, built against whichever backend this build links and run on
// each place's real display by tests/e2e/backend_contract_e2e.sh (label
// contract), and in headless Chromium by tests/browser/contract.mjs. A new
// backend is done when this suite passes on it.
//
// What is checked, on an 800 x 600 window opened with OpenBackend:
//  - Now never goes back and is finer than a millisecond;
//  - PumpEvents(kPollOnly) never blocks;
//  - a deadline wakes no earlier than asked; how late is printed (median,
//    max) and asserted only loosely, so the suite holds on a busy machine;
//  - the focus is reported gained at open, and not again while nothing
//    happens to the window;
//  - a frame's changed pixels, and only they, change on the screen, read
//    back where the backend can (Backend::ReadShown), or else found in
//    screenshots the runner takes (DEMOS_CONTRACT_SCREENSHOT_DIR), or
//    else skipped;
//  - once WaitUntilPresented has returned (promptly), the frame presented
//    last is on the display at the first look (where it can be read back);
//  - an open with no display reachable is a DisplayError whose message
//    names the cause (run only where the runner has made the display
//    unreachable and says so with DEMOS_CONTRACT_NO_DISPLAY=1);
//  - with input from the runner (DEMOS_CONTRACT_INPUT_DIR, where the suite
//    and the runner leave each other files): a key held for a while and
//    released reaches the core as one press, its auto-repeats flagged as
//    such, down while held; and, where the runner can send one
//    (DEMOS_CONTRACT_CLOSE=1), a close request is ignored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/backend.h"
#include "core/keyboard.h"
#include "core/software_renderer.h"

namespace platform {
namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
// What any wait for the platform may take before it counts as a fault.
constexpr Nanos kGenerousWait = 10'000 * kNanosPerMilli;

class IgnoredDisplayChanges : public DisplayListener {
 public:
  void DisplayLost(bool) override {}
};

class BackendContract : public testing::Test {
 protected:
  void SetUp() override {
    backend_ = OpenBackend(GraphicsMode{kWidth, kHeight, 0, 60}, BackendOptions{}, events_, error_);
    ASSERT_NE(backend_, nullptr) << "the backend did not open: " << error_.Message();
  }
  // Only destroyed: Close means the program ends (in a browser it ends the
  // page's program there and then), and the suite goes on.
  void TearDown() override { backend_.reset(); }

  // Pumps events until `done` or until the clock reaches `limit`.
  template <class Done>
  bool PumpUntil(Nanos limit, Done done) {
    while (!done()) {
      const Nanos now = backend_->Now();
      if (now >= limit || events_.EndRequested()) return done();
      backend_->PumpEvents(std::min(limit, now + 10 * kNanosPerMilli));
    }
    return true;
  }

  KeyState keys_;
  IgnoredDisplayChanges display_;
  BackendEvents events_{"backend_contract_test", keys_, display_};
  DisplayError error_;
  std::unique_ptr<Backend> backend_;
};

TEST_F(BackendContract, ClockNeverGoesBack) {
  Nanos previous = backend_->Now();
  for (int read = 0; read < 200'000; ++read) {
    const Nanos now = backend_->Now();
    ASSERT_GE(now, previous) << "read " << read;
    previous = now;
  }
}

TEST_F(BackendContract, ClockIsFinerThanAMillisecond) {
  // Consecutive different readings: a millisecond clock scaled to
  // nanoseconds steps by whole milliseconds only.
  int changes = 0, subMillisecondSteps = 0, offWholeMillisecond = 0;
  Nanos previous = backend_->Now(), smallestStep = kGenerousWait;
  const Nanos limit = previous + kGenerousWait;
  // Bounded by reads too: a clock that never moves never reaches the limit.
  for (int64_t reads = 0; changes < 1000 && reads < 100'000'000; ++reads) {
    const Nanos now = backend_->Now();
    if (now >= limit) break;
    if (now == previous) continue;
    ++changes;
    smallestStep = std::min(smallestStep, now - previous);
    if (now - previous < kNanosPerMilli) ++subMillisecondSteps;
    if (now % kNanosPerMilli != 0) ++offWholeMillisecond;
    previous = now;
  }
  std::cout << "clock: " << changes << " changes, smallest step " << smallestStep << " ns, "
            << subMillisecondSteps << " under 1 ms\n";
  EXPECT_GT(subMillisecondSteps, 0);
  EXPECT_GT(offWholeMillisecond, 0);
}

TEST_F(BackendContract, PollOnlyNeverBlocks) {
  constexpr Nanos kBound = 200 * kNanosPerMilli;
  Nanos longest = 0;
  for (int call = 0; call < 1000; ++call) {
    const Nanos before = backend_->Now();
    backend_->PumpEvents(Backend::kPollOnly);
    longest = std::max(longest, backend_->Now() - before);
  }
  std::cout << "PumpEvents(kPollOnly): longest call " << longest / 1000 << " us of 1000\n";
  EXPECT_LT(longest, kBound);
  EXPECT_FALSE(events_.EndRequested());
}

TEST_F(BackendContract, DeadlineWakesNoEarlierAndReportsLateness) {
  std::vector<Nanos> lateness;
  for (int wait = 0; wait < 60; ++wait) {
    // 1 to 20 ms ahead, and some already passed.
    const Nanos ahead = (wait % 21) * kNanosPerMilli - (wait % 7 == 0 ? kNanosPerMilli : 0);
    const Nanos deadline = backend_->Now() + ahead;
    backend_->PumpEvents(deadline);
    const Nanos woke = backend_->Now();
    ASSERT_FALSE(events_.EndRequested());
    ASSERT_GE(woke, deadline) << "woke " << (deadline - woke) << " ns early, " << ahead << " ns ahead";
    lateness.push_back(woke - deadline);
  }
  std::sort(lateness.begin(), lateness.end());
  const Nanos median = lateness[lateness.size() / 2], worst = lateness.back();
  std::cout << "deadline lateness over " << lateness.size() << " waits: median " << median / 1000
            << " us, 90th percentile " << lateness[lateness.size() * 9 / 10] / 1000 << " us, max "
            << worst / 1000 << " us\n";
  RecordProperty("lateness_median_us", std::to_string(median / 1000));
  RecordProperty("lateness_max_us", std::to_string(worst / 1000));
  // Loose: only a wait that overslept wildly is a fault.
  EXPECT_LT(worst, 1000 * kNanosPerMilli);
}

TEST_F(BackendContract, FocusReportedAtOpenAndNotAgainUnasked) {
  // A compositor may give the focus a moment after the window shows.
  const Nanos opened = backend_->Now();
  ASSERT_TRUE(PumpUntil(opened + kGenerousWait, [&] { return events_.FocusGainedReports() > 0; }))
      << "no focus report within " << kGenerousWait / kNanosPerMilli << " ms of opening";
  // The platform's own focus-in right after the window maps may be reported
  // too (it brings the keys down at that moment); after it, nothing happens
  // to the window, so no more reports.
  PumpUntil(backend_->Now() + 500 * kNanosPerMilli, [] { return false; });
  const int settled = events_.FocusGainedReports();
  PumpUntil(backend_->Now() + 1000 * kNanosPerMilli, [] { return false; });
  std::cout << "focus gained reported " << settled << " time(s) at open\n";
  EXPECT_EQ(events_.FocusGainedReports(), settled);
}

// A picture of the window's size in frame pixels 0xAARRGGBB (bytes B, G,
// R, A).
using Picture = std::vector<uint32_t>;

Picture Filled(uint32_t argb) { return Picture(static_cast<std::size_t>(kWidth) * kHeight, argb); }

FrameView View(const Picture& picture) { return {picture.data(), kWidth, kHeight, kWidth, ChannelOrder::kBgra}; }

void Fill(Picture& picture, const Rect& area, uint32_t argb) {
  for (int y = area.top; y < area.bottom; ++y) {
    std::fill_n(picture.begin() + static_cast<std::ptrdiff_t>(y) * kWidth + area.left, area.right - area.left, argb);
  }
}

// The box around the pixels where two pictures differ (empty if none).
DamageRegion Differences(const Picture& a, const Picture& b) {
  Rect box;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * kWidth + x;
      if (a[i] != b[i]) box.Include(Rect{x, y, x + 1, y + 1});
    }
  }
  return DamageRegion(box);
}

// How many pixels of what the screen shows differ from `picture`, and the
// first of them.
std::string Mismatch(const std::vector<uint32_t>& shown, const Picture& picture) {
  std::size_t differing = 0, first = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != (picture[i] | 0xFF000000u)) {
      if (differing++ == 0) first = i;
    }
  }
  if (differing == 0) return {};
  return std::to_string(differing) + " pixels differ, the first at (" + std::to_string(first % kWidth) + ", " +
         std::to_string(first / kWidth) + ")";
}

// A screenshot from the runner: a binary PPM (P6, 8 bits) as 0xFFRRGGBB
// pixels, top row first; empty if it cannot be read.
std::vector<uint32_t> ReadPpm(const std::string& path, int& width, int& height) {
  std::ifstream file(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  file >> magic >> width >> height >> maxValue;
  file.get();  // the one white space before the pixels
  if (!file || magic != "P6" || maxValue != 255 || width <= 0 || height <= 0) return {};
  std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * height * 3);
  if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return {};
  std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = 0xFF000000u | uint32_t{bytes[i * 3]} << 16 | uint32_t{bytes[i * 3 + 1]} << 8 | bytes[i * 3 + 2];
  }
  return pixels;
}

TEST_F(BackendContract, OnlyAFramesChangedPixelsChangeOnScreen) {
  Screen& screen = backend_->FrameScreen();
  // Frames alternate between two buffers as the compositor's do: each stays
  // as it is until the frame after next is drawn over it.
  std::vector<Picture> presented;
  const auto present = [&](const Picture& picture) {
    FrameDamage damage;
    damage.sinceLast = presented.empty() ? DamageRegion(Rect{0, 0, kWidth, kHeight})
                                         : Differences(presented.back(), picture);
    damage.sinceBeforeLast = presented.size() < 2 ? DamageRegion(Rect{0, 0, kWidth, kHeight})
                                                  : Differences(presented[presented.size() - 2], picture);
    presented.push_back(picture);
    screen.Show(View(presented.back()), damage, false);
  };
  // Where the backend cannot read its display, the runner may take
  // screenshots of the whole screen (DEMOS_CONTRACT_SCREENSHOT_DIR): the
  // window is found in the first by the first picture's top-left pixel.
  const char* screenshotDir = std::getenv("DEMOS_CONTRACT_SCREENSHOT_DIR");
  int screenshots = 0, windowX = -1, windowY = -1;
  const auto screenshotOfWindow = [&](uint32_t topLeft) {
    const std::string shot = std::string(screenshotDir) + "/shot-" + std::to_string(++screenshots);
    std::ofstream(shot + ".request") << "\n";
    // The backend keeps handling its events while the runner takes it.
    if (!PumpUntil(backend_->Now() + kGenerousWait, [&] { return std::ifstream(shot + ".ppm").good(); })) return Picture{};
    int width = 0, height = 0;
    const std::vector<uint32_t> screen = ReadPpm(shot + ".ppm", width, height);
    if (windowX < 0) {
      const auto found = std::find(screen.begin(), screen.end(), topLeft | 0xFF000000u);
      if (found == screen.end()) return Picture{};
      windowX = static_cast<int>((found - screen.begin()) % width);
      windowY = static_cast<int>((found - screen.begin()) / width);
    }
    if (windowX + kWidth > width || windowY + kHeight > height) return Picture{};
    Picture window(static_cast<std::size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
      std::copy_n(screen.begin() + static_cast<std::ptrdiff_t>(windowY + y) * width + windowX, kWidth,
                  window.begin() + static_cast<std::ptrdiff_t>(y) * kWidth);
    }
    return window;
  };
  const auto readShown = [&](const Picture& expected) {
    std::vector<uint32_t> shown = backend_->ReadShown();
    if (shown.empty() && screenshotDir != nullptr) shown = screenshotOfWindow(expected[0]);
    return shown;
  };

  std::string mismatch;
  const auto shows = [&](const Picture& picture) {
    const std::vector<uint32_t> shown = readShown(picture);
    if (shown.size() != picture.size()) {
      mismatch = "read back " + std::to_string(shown.size()) + " pixels";
      return false;
    }
    mismatch = Mismatch(shown, picture);
    return mismatch.empty();
  };

  const Picture background = Filled(0xFF204060u);
  present(background);
  if (backend_->ReadShown().empty() && screenshotDir == nullptr) {
    GTEST_SKIP() << "this backend cannot read back what its display shows, and the runner takes no screenshots";
  }
  // Until the window is mapped and shown, a present may go nowhere: the
  // whole first picture again until the screen has it.
  ASSERT_TRUE(PumpUntil(backend_->Now() + kGenerousWait, [&] {
    if (shows(background)) return true;
    present(background);
    return false;
  })) << "the first frame never showed whole: " << mismatch;

  // Rectangles changed one frame at a time, some overlapping the last,
  // one back to the background's colour: each frame presented once.
  struct Change {
    Rect area;
    uint32_t argb;
  };
  const Change changes[] = {
      {{100, 80, 260, 200}, 0xFFFF0000u}, {{200, 150, 420, 300}, 0xFF00FF00u},
      {{0, 0, 1, 1}, 0xFFFFFFFFu},        {{799, 599, 800, 600}, 0xFF0000FFu},
      {{100, 80, 260, 200}, 0xFF204060u}, {{500, 400, 780, 590}, 0xFFFFFF00u},
  };
  Picture picture = background;
  for (const Change& change : changes) {
    SCOPED_TRACE(testing::Message() << "after the frame changing (" << change.area.left << ", "
                                    << change.area.top << ") to (" << change.area.right << ", "
                                    << change.area.bottom << ")");
    Fill(picture, change.area, change.argb);
    present(picture);
    ASSERT_TRUE(PumpUntil(backend_->Now() + kGenerousWait, [&] { return shows(picture); })) << mismatch;
  }
}

// What the benchmarks time a present by: once WaitUntilPresented has
// returned (promptly), the frame is on the display, read back at once with
// no events pumped and no more waiting.
TEST_F(BackendContract, FrameIsShownOnceWaitUntilPresentedReturns) {
  if (backend_->ReadShown().empty()) GTEST_SKIP() << "this backend cannot read back what its display shows";
  Screen& screen = backend_->FrameScreen();
  const DamageRegion whole(Rect{0, 0, kWidth, kHeight});
  std::string mismatch;
  const auto presentAndWait = [&](const Picture& picture) {
    screen.Show(View(picture), FrameDamage{whole, whole}, false);
    const Nanos started = backend_->Now();
    backend_->WaitUntilPresented();
    EXPECT_LT(backend_->Now() - started, kGenerousWait) << "WaitUntilPresented took too long";
    const std::vector<uint32_t> shown = backend_->ReadShown();
    mismatch = shown.size() == picture.size() ? Mismatch(shown, picture)
                                              : "read back " + std::to_string(shown.size()) + " pixels";
    return mismatch.empty();
  };
  // Until the window is mapped and shown, a present may go nowhere.
  const Picture first = Filled(0xFF102030u);
  ASSERT_TRUE(PumpUntil(backend_->Now() + kGenerousWait, [&] { return presentAndWait(first); }))
      << "the first frame never showed whole: " << mismatch;
  for (const uint32_t argb : {0xFFFF8000u, 0xFF0080FFu, 0xFF80FF00u, 0xFFFFFFFFu}) {
    Picture picture = Filled(0xFF102030u);
    Fill(picture, Rect{200, 150, 600, 450}, argb);
    EXPECT_TRUE(presentAndWait(picture)) << "not on the display once WaitUntilPresented returned: " << mismatch;
  }
}

// The runner's side of the conversation: files in DEMOS_CONTRACT_INPUT_DIR.
bool RunnerSaid(const std::string& dir, const char* name) { return std::ifstream(dir + "/" + name).good(); }
void TellRunner(const std::string& dir, const char* name) { std::ofstream(dir + "/" + name) << "ready\n"; }

TEST_F(BackendContract, KeysAndCloseRequestFromOutside) {
  const char* inputDir = std::getenv("DEMOS_CONTRACT_INPUT_DIR");
  if (inputDir == nullptr) GTEST_SKIP() << "needs a runner that sends keys (DEMOS_CONTRACT_INPUT_DIR)";
  const std::string dir = inputDir;
  constexpr int kKeyA = 'A';
  constexpr Nanos kRunnerWait = 60'000 * kNanosPerMilli;  // wine or weston on a busy machine
  // A picture, so that the window shows (a compositor maps it only then)
  // and can have the focus.
  const Picture picture = Filled(0xFF336699u);
  const DamageRegion whole(Rect{0, 0, kWidth, kHeight});
  backend_->FrameScreen().Show(View(picture), FrameDamage{whole, whole}, false);
  ASSERT_TRUE(PumpUntil(backend_->Now() + kGenerousWait, [&] { return events_.FocusGainedReports() > 0; }))
      << "no focus before the keys";
  TellRunner(dir, "ready-for-keys");
  ASSERT_TRUE(PumpUntil(backend_->Now() + kRunnerWait, [&] { return keys_.Down(kKeyA); }))
      << "the key held by the runner never showed as down";
  ASSERT_TRUE(PumpUntil(backend_->Now() + kRunnerWait, [&] { return !keys_.Down(kKeyA); }))
      << "the key released by the runner stayed down";
  std::cout << "key held: " << events_.KeyPressReports() << " press report(s), " << events_.KeyRepeatReports()
            << " of them auto-repeats\n";
  // Held for a second and more, once pressed: repeats counted as presses
  // would show here.
  EXPECT_EQ(keys_.Hits(kKeyA), 1);
  EXPECT_EQ(events_.KeyPressReports() - events_.KeyRepeatReports(), 1);

  if (std::getenv("DEMOS_CONTRACT_CLOSE") == nullptr) {
    std::cout << "close request: not sent by this runner\n";
    return;
  }
  TellRunner(dir, "ready-for-close");
  ASSERT_TRUE(PumpUntil(backend_->Now() + kRunnerWait, [&] { return RunnerSaid(dir, "close-sent"); }))
      << "the runner never said it sent the close request";
  // The request has been delivered to the window by now; a second of
  // pumping takes it in.
  PumpUntil(backend_->Now() + 1000 * kNanosPerMilli, [] { return false; });
  EXPECT_FALSE(events_.EndRequested()) << "the run ended on a close request";
}

TEST(BackendContractWithoutDisplay, FailedOpenIsADisplayErrorThatSaysWhy) {
  if (std::getenv("DEMOS_CONTRACT_NO_DISPLAY") == nullptr) {
    GTEST_SKIP() << "needs a runner that leaves no display reachable (DEMOS_CONTRACT_NO_DISPLAY=1)";
  }
  KeyState keys;
  IgnoredDisplayChanges display;
  BackendEvents events("backend_contract_test", keys, display);
  DisplayError error;
  const auto backend = OpenBackend(GraphicsMode{kWidth, kHeight, 0, 60}, BackendOptions{}, events, error);
  const std::string message = error.Message();
  std::cout << "failed open: " << message << "\n";
  EXPECT_EQ(backend, nullptr);
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(message.find("(Success)"), std::string::npos);
  EXPECT_EQ(message.find("()"), std::string::npos);
  // It says that the display, or a window on it (a page: its canvas),
  // could not be had.
  EXPECT_TRUE(error.code == DisplayErrorCode::kNoDisplay || error.code == DisplayErrorCode::kDisplayUnreachable ||
              error.code == DisplayErrorCode::kWindowFailed || error.code == DisplayErrorCode::kNoCanvas)
      << message;
}

}  // namespace
}  // namespace platform
