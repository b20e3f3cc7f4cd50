// The connection to the compositor and every wait on it: requests sent,
// then events read and dispatched until a condition holds or a deadline
// on the monotonic clock passes, the way libwayland asks for it from a
// program that polls the socket itself (prepare_read, poll, read_events,
// dispatch_pending). A connection that fails (the compositor went away, a
// protocol error) is noticed in every wait, and said once.
#pragma once

#include <functional>
#include <string>

#include "core/clock.h"  // MonotonicNow

struct wl_display;

namespace platform {

class WaylandConnection {
 public:
  // Takes `display` (connected) and disconnects it at the end.
  explicit WaylandConnection(wl_display* display) : display_(display) {}
  ~WaylandConnection();
  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;

  wl_display* Display() const { return display_; }

  // Sends the requests made so far, then dispatches events until `done`
  // returns true (checked after every batch), the clock reaches `deadline`
  // (kNoWait: only what has arrived), a signal interrupts the wait, or the
  // connection fails. Returns false once the connection has failed.
  static constexpr Nanos kNoWait = -1;
  bool Dispatch(Nanos deadline, const std::function<bool()>& done = {});
  // Sends the requests made so far without waiting (false once failed).
  bool Flush();
  // A wl_display.sync answered: every request before it handled, and the
  // events they caused dispatched. False on failure, at the deadline, or
  // once `stop` returns true.
  bool Roundtrip(Nanos deadline, const std::function<bool()>& stop);

  bool Failed() const { return failed_; }
  // Why, in words, once failed.
  std::string FailureDetail() const;
  // Called once when the connection is found failed.
  void OnFailure(std::function<void()> onFailure) { onFailure_ = std::move(onFailure); }

 private:
  bool Fail();

  wl_display* display_;
  bool failed_ = false;
  std::function<void()> onFailure_;
};

}  // namespace platform
