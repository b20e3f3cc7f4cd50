// ShmScreen: the Wayland backend's part of showing frames (ScreenPort):
// shared-memory buffers in the compositor's XRGB8888, attached and
// committed with the rectangles that changed (wl_surface.damage_buffer).
//
// A buffer the compositor holds (attached and not released) is read by it
// until it says so (wl_buffer.release). Buffers are made for the surface's
// size and scale: where the scale changes, new ones. With vsync, a put waits
// for the surface's frame callback, or keeps its own pace where the
// compositor sends none (a hidden surface).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/screen_copies.h"
#include "wayland/wayland_connection.h"

struct wl_buffer;
struct wl_callback;
struct wl_shm;
struct wl_surface;
struct wp_viewport;

namespace platform {

// A surface's size and how many buffer pixels it has per surface unit.
struct SurfaceGeometry {
  int width = 0, height = 0;  // surface-local units (the output's logical pixels)
  int scale120 = 120;         // buffer pixels per unit, in 120ths
  // Scaled by the viewport (any scale) rather than wl_surface's buffer
  // scale (whole numbers).
  bool viewport = false;

  int BufferWidth() const { return (width * scale120 + 60) / 120; }
  int BufferHeight() const { return (height * scale120 + 60) / 120; }
  bool Empty() const { return width <= 0 || height <= 0; }
  bool operator==(const SurfaceGeometry&) const = default;
};

class ShmScreen : public ScreenPort {
 public:
  // `viewport` may be null (then only whole-number scales). `hertz` is the
  // pace kept when the compositor sends no frame callbacks; `stop` tells
  // waits to give up (the run is ending).
  ShmScreen(WaylandConnection& connection, wl_shm* shm, wl_surface* surface, wp_viewport* viewport,
            int hertz, std::function<bool()> stop);
  ~ShmScreen() override;
  ShmScreen(const ShmScreen&) = delete;
  ShmScreen& operator=(const ShmScreen&) = delete;

  // Frames are shown at this size and scale from the next one on.
  void SetGeometry(const SurfaceGeometry& geometry);
  const SurfaceGeometry& Geometry() const { return geometry_; }
  // The surface's first content: a black buffer, attached and committed.
  // False when it cannot be made.
  bool ShowBlack();
  // Returns once the compositor has shown the last commit (its frame
  // callback came), or when the pace kept without callbacks has passed.
  void WaitUntilShown();

  // ScreenPort
  ScreenShape Shape() override;
  std::unique_ptr<ScreenBuffer> MakeBuffer(const ScreenShape& shape) override;
  void Put(ScreenBuffer& buffer, std::span<const Rect> changed, bool vsync) override;
  bool ReadsLater() const override { return true; }
  void AwaitRelease(Nanos patience, const std::function<bool()>& released) override;

 private:
  class Buffer;

  std::unique_ptr<Buffer> MakeBuffer(const SurfaceGeometry& geometry);
  void WaitForFrameCallback();
  void Commit(const Buffer& buffer, std::span<const Rect> changed);

  WaylandConnection& connection_;
  wl_shm* shm_;
  wl_surface* surface_;
  wp_viewport* viewport_;
  Nanos period_;
  std::function<bool()> stop_;

  SurfaceGeometry geometry_;           // what the next frame is shown at
  uint32_t geometryVersion_ = 0;       // changes with it
  SurfaceGeometry committedGeometry_;  // what the surface was last told
  std::unique_ptr<Buffer> black_;      // the first content, until a frame comes

  wl_callback* frameCallback_ = nullptr;  // asked for at the last commit, not yet done
  Nanos lastCommit_ = 0;
  bool callbacksArrive_ = true;  // false while the compositor sends none (hidden)
};

}  // namespace platform
