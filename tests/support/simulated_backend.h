// A backend for App whose clock moves only when the program waits, for the
// tests of what App does over any backend: it logs every pump ("poll",
// "wait N" in whole milliseconds), every frame readied ("prepare", or with
// `checksums` "prepare at T <checksum>": its time in nanoseconds and its
// pixels) and presented ("present"), and plays `onPump` at each pump.
// OpenSimulated opens it (App::OpenWith) and leaves it in `opened`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app.h"

namespace platform::testing {

class SimulatedBackend : public Backend, public Screen {
 public:
  explicit SimulatedBackend(BackendEvents& events) : events(events) {}
  Screen& FrameScreen() override { return *this; }
  bool VsyncOffered() const override { return vsync; }
  Nanos Now() override { return now; }
  void PumpEvents(Nanos deadline) override {
    log.push_back(deadline == kPollOnly ? "poll" : "wait " + std::to_string((deadline - now) / kNanosPerMilli));
    ++pumps;
    if (onPump) onPump();
    if (deadline > now) now = deadline;
  }
  void Prepare(const FrameView& frame, const FrameDamage&, bool) override {
    log.push_back(checksums ? "prepare at " + std::to_string(now) + " " + std::to_string(Checksum(frame))
                            : "prepare");
  }
  void Present() override { log.push_back("present"); }
  void Close(int exitCode) override { closedWith = exitCode; }

  // FNV-1a over the frame's pixels as 0xAARRGGBB.
  static uint64_t Checksum(const FrameView& frame) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) hash = (hash ^ frame.Argb(x, y)) * 0x100000001B3ull;
    }
    return hash;
  }

  BackendEvents& events;
  bool vsync = false;
  bool checksums = false;
  Nanos now = 1000 * kNanosPerMilli;
  int pumps = 0;
  std::vector<std::string> log;
  std::function<void()> onPump;
  static inline int closedWith = -1;
  static inline SimulatedBackend* opened = nullptr;
  // OpenSimulated fails with kNoDisplay while this is set.
  static inline bool failOpen = false;
};

inline std::unique_ptr<Backend> OpenSimulated(const GraphicsMode&, const BackendOptions&, BackendEvents& events,
                                              DisplayError& error) {
  if (SimulatedBackend::failOpen) {
    error = {DisplayErrorCode::kNoDisplay, "neither DISPLAY nor WAYLAND_DISPLAY is set"};
    return nullptr;
  }
  auto backend = std::make_unique<SimulatedBackend>(events);
  SimulatedBackend::opened = backend.get();
  return backend;
}

}  // namespace platform::testing
