/*
 * Drives libwayland's client loop on one display, keeping failure as a latch. Roundtrip waits
 * through Dispatch, and both Dispatch and Flush hand errors to Fail, after which all three return
 * false without touching the display. Listeners run inside Dispatch, on the calling thread.
 */
#include "wayland/wayland_connection.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace platform {

WaylandConnection::~WaylandConnection() { wl_display_disconnect(display_); }

// Returns false so callers can write `return Fail()`. The flag is set before the callback runs, so
// a callback that calls Dispatch or Flush gets false at once.
bool WaylandConnection::Fail() {
  if (!failed_) {
    failed_ = true;
    if (onFailure_) onFailure_();
  }
  return false;
}

std::string WaylandConnection::FailureDetail() const {
  const int error = wl_display_get_error(display_);
  if (error == EPROTO) {
    const wl_interface* interface = nullptr;
    uint32_t id = 0;
    const uint32_t code = wl_display_get_protocol_error(display_, &interface, &id);
    return "protocol error " + std::to_string(code) + " on " + (interface != nullptr ? interface->name : "an object");
  }
  if (error == 0 || error == EPIPE || error == ECONNRESET) return "the Wayland compositor closed the connection";
  return std::string("the Wayland connection failed: ") + std::strerror(error);
}

bool WaylandConnection::Flush() {
  if (failed_) return false;
  // EAGAIN means a full socket: the rest stays queued in libwayland, so true does not promise
  // everything was sent.
  if (wl_display_flush(display_) < 0 && errno != EAGAIN) return Fail();
  return true;
}

bool WaylandConnection::Dispatch(Nanos deadline, const std::function<bool()>& done) {
  if (failed_) return false;
  const int fd = wl_display_get_fd(display_);
  for (;;) {
    if (wl_display_dispatch_pending(display_) < 0) return Fail();
    if (done && done()) return true;
    // What could not be sent for a full socket goes once it can take more.
    bool unsent = false;
    if (wl_display_flush(display_) < 0) {
      if (errno != EAGAIN) return Fail();
      unsent = true;
    }
    // prepare_read refuses while events are queued, so they are dispatched first. Once it
    // succeeds, exactly one read_events or cancel_read must follow.
    while (wl_display_prepare_read(display_) != 0) {
      if (wl_display_dispatch_pending(display_) < 0) return Fail();
    }
    Nanos left = 0;
    if (deadline != kNoWait) left = std::max<Nanos>(0, deadline - MonotonicNow());
    // 1,500,000,000 ns left becomes 1 s and 500,000,000 ns; zero makes ppoll return at once.
    const timespec timeout{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
    pollfd socket{fd, static_cast<short>(POLLIN | (unsent ? POLLOUT : 0)), 0};
    const int ready = ppoll(&socket, 1, &timeout, nullptr);
    if (ready > 0 && (socket.revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
      if (wl_display_read_events(display_) < 0) return Fail();
    } else {
      wl_display_cancel_read(display_);
    }
    if (wl_display_dispatch_pending(display_) < 0) return Fail();
    if (done && done()) return true;
    const bool interrupted = ready < 0 && errno == EINTR;
    // True here does not mean `done` held; the caller checks its own condition.
    if (interrupted || deadline == kNoWait || MonotonicNow() >= deadline) return true;
  }
}

bool WaylandConnection::Roundtrip(Nanos deadline, const std::function<bool()>& stop) {
  if (failed_) return false;
  bool answered = false;
  wl_callback* sync = wl_display_sync(display_);
  static const wl_callback_listener listener = {
      [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
  wl_callback_add_listener(sync, &listener, &answered);
  // Dispatch also returns early on a signal, hence the loop.
  while (!answered && !stop() && Dispatch(deadline, [&] { return answered || stop(); }) &&
         MonotonicNow() < deadline) {
  }
  // The listener writes to the local `answered`, so the callback must go before this returns,
  // answered or not.
  wl_callback_destroy(sync);
  return answered;
}

}  // namespace platform
