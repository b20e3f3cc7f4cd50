// App: a program's machine, assembled from the backend this build links.
//
// App opens the backend (backend.h) and builds the rest on it, the same for
// every backend: the key state the backend reports into, the clock, the
// keyboard, the CPU compositor and Graphics, and the random generator. It
// also decides, once for every backend, when events are pumped and when a
// frame reaches the screen:
//  - before every key query (a query sees every event that came before it);
//  - through every sleep and timer wait: the clock's waits are the
//    backend's event waits until an exact deadline, so the window stays
//    live while the program waits, and the timer, worms' frame budget and
//    paced flips all wait the same way everywhere;
//  - at the end of a frame that did not wait at all (a late frame), with a
//    deadline already passed, so a platform that runs only while the
//    program waits (a browser page) still gets the thread once a frame;
//  - a frame started by a timer tick (swirl's) is readied first, all its
//    drawing finished, and then presented kPresentAfterTick after the tick,
//    or at once when it is readied later than that: frames reach the screen
//    evenly spaced whether they changed a little or everything.
//
// A frame flows one way: Graphics -> SoftwareRenderer -> the frame tail
// (the schedule above) -> the backend's Screen, which puts it on the
// display.
//
// The programs' main is the same on every backend:
//   auto app = platform::App::Open("swirl", mode);
//   if (app == nullptr) return 1;             // the reason is printed
//   return platform::RunDemo<Swirl>(*app);    // a lost display is printed
#pragma once

#include <memory>
#include <optional>

#include "core/backend.h"
#include "core/clock.h"
#include "core/graphics.h"
#include "core/keyboard.h"
#include "core/random.h"
#include "core/software_renderer.h"

namespace platform {

// How long after its timer tick a frame is presented. Readying swirl's
// frames takes 1 to 3 ms after the tick here (about 3 when the whole
// picture changed); the rest is margin for a slower machine, and latency.
constexpr Nanos kPresentAfterTick = 5 * kNanosPerMilli;

// The schedule of events and presents (see above).
class EventPump {
 public:
  void Attach(Backend& backend) { backend_ = &backend; }
  // Before a key query.
  void Poll();
  // A sleep or a timer wait until `deadline` (nothing once it has passed).
  void WaitUntil(Nanos deadline);
  // The program's timer returned for the tick at `tick`.
  void Ticked(Nanos tick) { tick_ = tick; }
  // A frame is being readied: the platform gets the thread if the frame did
  // not wait.
  void FrameReadying();
  // The readied frame is about to be presented: holds it until its moment.
  void FramePresenting(bool vsync);

 private:
  Backend* backend_ = nullptr;
  bool waitedThisFrame_ = false;
  Nanos tick_ = -1;  // the tick of the frame in the making, if any
};

// The backend's clock; its sleeps and waits pump events.
class BackendClock : public Clock {
 public:
  BackendClock(Backend& backend, EventPump& pump) : backend_(backend), pump_(pump) {}
  Nanos Now() override { return backend_.Now(); }
  void Delay(int32_t ms) override {
    if (ms > 0) pump_.WaitUntil(Now() + ms * kNanosPerMilli);
  }
  void WaitUntil(Nanos deadline) override { pump_.WaitUntil(deadline); }
  void Ticked(Nanos tick) override { pump_.Ticked(tick); }

 private:
  Backend& backend_;
  EventPump& pump_;
};

// The programs' keyboard: pumps, then asks the key state.
class PumpedKeyboard : public Keyboard {
 public:
  PumpedKeyboard(KeyState& keys, EventPump& pump) : keys_(keys), pump_(pump) {}
  int KeyHit(int key) override;
  bool KeyDown(int key) override;

 private:
  KeyState& keys_;
  EventPump& pump_;
};

// The last stop of a frame before the backend's screen.
class FrameTail : public Screen {
 public:
  FrameTail(Screen& screen, EventPump& pump) : screen_(screen), pump_(pump) {}
  ChannelOrder Order() const override { return screen_.Order(); }
  FrameMemory* MemoryFor(int width, int height, ChannelOrder order) override {
    return screen_.MemoryFor(width, height, order);
  }
  void Prepare(const FrameView& frame, const FrameDamage& damage, bool vsync) override;
  void Present() override;
  void Forget() override { screen_.Forget(); }

 private:
  Screen& screen_;
  EventPump& pump_;
  bool vsync_ = false;
};

class App : private DisplayListener {
 public:
  using Opener = std::unique_ptr<Backend> (*)(const GraphicsMode&, const BackendOptions&,
                                              BackendEvents&, DisplayError&);

  // Opens graphics of `mode` on this build's backend. When the display
  // cannot be had, prints "<program>: <why>" on stderr and returns null.
  static std::unique_ptr<App> Open(const char* program, const GraphicsMode& mode,
                                   const BackendOptions& options = {}) {
    return OpenWith(program, mode, options, &OpenBackend);
  }
  // The same with another backend (tests bring a simulated one).
  static std::unique_ptr<App> OpenWith(const char* program, const GraphicsMode& mode,
                                       const BackendOptions& options, Opener open);
  ~App() override;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  Graphics& graphics() { return *graphics_; }
  Clock& clock() { return *clock_; }
  Keyboard& keyboard() { return *keyboard_; }
  Random& random() { return random_; }
  Backend& backend() { return *backend_; }
  // The compositor: its front buffer is the frame last presented.
  const SoftwareRenderer& compositor() const { return *renderer_; }

  // False once the run must end: a termination request, or the display
  // gone for good.
  bool Running() const { return !events_.EndRequested(); }
  // The program's exit code: 0, the code a termination request asked for,
  // or 1 after losing the display, whose reason is printed here.
  int Exit();

 private:
  explicit App(const char* program);
  void DisplayLost(bool lost) override;

  const char* program_;
  bool displayLost_ = false;
  KeyState keys_;
  BackendEvents events_;
  EventPump pump_;
  std::unique_ptr<Backend> backend_;
  std::optional<BackendClock> clock_;
  std::optional<PumpedKeyboard> keyboard_;
  std::optional<FrameTail> frameTail_;
  std::optional<SoftwareRenderer> renderer_;
  std::optional<Graphics> graphics_;
  Random random_;
};

// A demo's whole run on an opened App: its frames until it ends or the run
// must, then the program's exit code. The programs and their screen savers
// run the same way, so they show the same frames at the same pace.
template <class Demo>
int RunDemo(App& app) {
  Demo demo(app.graphics(), app.clock(), app.keyboard(), app.random());
  while (demo.Frame() && app.Running()) {
  }
  return app.Exit();
}

}  // namespace platform
