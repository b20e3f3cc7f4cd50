// ShmScreen: the compositor's frames put on a Wayland surface through
// shared-memory buffers in the compositor's XRGB8888 (the core's
// ScreenPixel layout).
//
// Buffers are reused in step with the core's two frames (BufferBook): the
// buffer that holds the frame before last gets only what changed since
// then copied in, and the compositor is told (wl_surface.damage_buffer)
// only what changed since the last frame. A buffer the compositor holds is
// never written. A picture of another size than the buffer (full screen,
// or a scaled output) is scaled to fit, aspect kept, centred on black.
// With vsync, a present waits for the surface's frame callback, or keeps
// its own pace where the compositor sends none (a hidden surface).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "wayland/buffer_book.h"
#include "core/renderer.h"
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

class ShmScreen : public Screen {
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
  void SetGeometry(const SurfaceGeometry& geometry) { geometry_ = geometry; }
  const SurfaceGeometry& Geometry() const { return geometry_; }
  // The surface's first content: both buffers black, one attached and
  // committed. False when the buffers cannot be made.
  bool ShowBlack();

  void Prepare(const uint32_t* rgba, int width, int height, const FrameDamage& damage, bool vsync) override;
  void Present() override;
  // Returns once the compositor has shown the last commit (its frame
  // callback came), or when the pace kept without callbacks has passed.
  void WaitUntilShown();

 private:
  struct Buffer {
    ShmScreen* screen = nullptr;
    int index = 0;
    wl_buffer* buffer = nullptr;
    uint32_t* pixels = nullptr;
    std::size_t bytes = 0;
    int width = 0, height = 0;
    SurfaceGeometry geometry;
  };
  static constexpr int kMaxBuffers = 4;

  bool AddBuffer();
  void DropBuffers();
  void WaitForFrameCallback();
  void Commit(const Buffer& buffer, bool wholeDamage);

  WaylandConnection& connection_;
  wl_shm* shm_;
  wl_surface* surface_;
  wp_viewport* viewport_;
  Nanos period_;
  std::function<bool()> stop_;

  SurfaceGeometry geometry_;            // what the next frame is shown at
  SurfaceGeometry buffersGeometry_;     // what the buffers were made for
  SurfaceGeometry committedGeometry_;   // what the surface was last told
  BufferBook book_{kMaxBuffers};
  std::vector<std::unique_ptr<Buffer>> buffers_;

  wl_callback* frameCallback_ = nullptr;  // asked for at the last commit, not yet done
  Nanos lastCommit_ = 0;
  bool callbacksArrive_ = true;  // false while the compositor sends none (hidden)

  // What Prepare readied for Present.
  int prepared_ = -1;
  std::vector<Rect> changed_;  // in buffer pixels, since the last frame
  bool vsync_ = false;
};

}  // namespace platform
