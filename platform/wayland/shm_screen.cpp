/*
 * Presents frames on a Wayland surface from shared-memory buffers, each a memory file mapped here
 * and read by the compositor. SetGeometry raises a version that Shape passes on, and a buffer
 * asked for with an outdated shape is refused. Put waits if pacing is wanted, then Commit attaches
 * the buffer, reports the damage and requests a frame callback. That callback clears
 * frameCallback_ while the connection is dispatched, which is what ends the next wait.
 */
#include "wayland/shm_screen.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <climits>

#include "protocols/viewporter-client-protocol.h"

namespace platform {

// One buffer of the surface's size and scale, in a shared-memory file of
// its own.
class ShmScreen::Buffer : public ScreenBuffer {
 public:
  Buffer(ShmScreen& screen, wl_buffer* buffer, uint8_t* pixels, std::size_t bytes, const SurfaceGeometry& geometry)
      : ScreenBuffer(ScreenView{pixels, geometry.BufferWidth(), geometry.BufferHeight(), geometry.BufferWidth() * 4,
                                PixelFormat::Xrgb8888()}),
        screen_(screen), buffer_(buffer), bytes_(bytes), geometry_(geometry) {
    // The listener keeps a raw pointer to this object, so a Buffer must stay at its address for as
    // long as its wl_buffer exists.
    static const wl_buffer_listener listener = {[](void* data, wl_buffer*) {
      auto* released = static_cast<Buffer*>(data);
      if (ScreenCopies* copies = released->screen_.Copies()) copies->Released(*released);
    }};
    wl_buffer_add_listener(buffer_, &listener, this);
  }
  ~Buffer() override {
    // The compositor keeps what it shows of a destroyed buffer until the
    // next one comes.
    wl_buffer_destroy(buffer_);
    // The view's pointer is the start of the mapping, as munmap requires. The wl_buffer goes
    // first, so no release event can reach a half-destroyed object.
    munmap(View().bytes, bytes_);
  }
  wl_buffer* Get() const { return buffer_; }
  const SurfaceGeometry& Geometry() const { return geometry_; }

 private:
  ShmScreen& screen_;
  wl_buffer* buffer_;
  std::size_t bytes_;
  SurfaceGeometry geometry_;
};

// At 60 hertz period_ is about 16.7 ms; a rate of zero or less counts as 1, which avoids dividing
// by zero.
ShmScreen::ShmScreen(WaylandConnection& connection, wl_shm* shm, wl_surface* surface, wp_viewport* viewport,
                     int hertz, std::function<bool()> stop)
    : connection_(connection),
      shm_(shm),
      surface_(surface),
      viewport_(viewport),
      period_(1'000'000'000 / std::max(1, hertz)),
      stop_(std::move(stop)) {}

// A pending callback holds a pointer to this screen and must not fire after it is gone.
ShmScreen::~ShmScreen() {
  if (frameCallback_ != nullptr) wl_callback_destroy(frameCallback_);
}

void ShmScreen::SetGeometry(const SurfaceGeometry& geometry) {
  if (geometry == geometry_) return;
  geometry_ = geometry;
  ++geometryVersion_;
}

ScreenShape ShmScreen::Shape() {
  if (geometry_.Empty()) return {};
  return ScreenShape{geometry_.BufferWidth(), geometry_.BufferHeight(), PixelFormat::Xrgb8888(), geometryVersion_};
}

std::unique_ptr<ShmScreen::Buffer> ShmScreen::MakeBuffer(const SurfaceGeometry& geometry) {
  const int width = geometry.BufferWidth(), height = geometry.BufferHeight();
  // Starting from size_t keeps the product out of int arithmetic: 800 x 600 needs 1,920,000 bytes.
  const std::size_t bytes = std::size_t{4} * width * height;
  const int fd = memfd_create("demos-frame", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  void* pixels = MAP_FAILED;
  // The file must have its full length before use, since touching mapped pages beyond its end
  // raises SIGBUS.
  if (ftruncate(fd, static_cast<off_t>(bytes)) == 0) {
    pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  if (pixels == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  // A new file reads as zeros: black.
  wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<int32_t>(bytes));
  wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory alive, libwayland has duplicated the descriptor for
  // sending, and the mapping outlives it, so both can go now.
  wl_shm_pool_destroy(pool);
  close(fd);
  return std::make_unique<Buffer>(*this, buffer, static_cast<uint8_t*>(pixels), bytes, geometry);
}

std::unique_ptr<ScreenBuffer> ShmScreen::MakeBuffer(const ScreenShape& shape) {
  if (shape.version != geometryVersion_) return nullptr;
  return MakeBuffer(geometry_);
}

bool ShmScreen::ShowBlack() {
  if (geometry_.Empty()) return false;
  // Kept as a member because the compositor may still read it after this returns; Put drops it
  // once a real frame has been committed.
  black_ = MakeBuffer(geometry_);
  if (black_ == nullptr) return false;
  const Rect whole{0, 0, geometry_.BufferWidth(), geometry_.BufferHeight()};
  Commit(*black_, std::span<const Rect>(&whole, 1));
  return connection_.Flush();
}

// The deadline counts from the last commit, so time spent drawing is not waited again. At 60 hertz
// it is about 25 ms while callbacks arrive, leaving room for a late one, and 16.7 ms once one has
// failed to come.
void ShmScreen::WaitForFrameCallback() {
  // The compositor sends the callback when it shows the surface's next
  // frame: none while the surface is hidden. Then, and until one comes
  // again, frames keep the pace of `period_` themselves.
  const Nanos patience = callbacksArrive_ ? period_ * 3 / 2 : period_;
  connection_.Dispatch(lastCommit_ + patience, [&] { return frameCallback_ == nullptr || stop_(); });
  callbacksArrive_ = frameCallback_ == nullptr;
}

void ShmScreen::WaitUntilShown() {
  if (frameCallback_ != nullptr && !connection_.Failed()) WaitForFrameCallback();
}

void ShmScreen::AwaitRelease(Nanos patience, const std::function<bool()>& released) {
  if (connection_.Failed()) return;
  connection_.Dispatch(MonotonicNow() + patience, [&] { return released() || stop_(); });
}

// The buffer must come from this class's MakeBuffer, as the cast is unchecked. Without vsync the
// frame goes out at once, even with a callback pending.
void ShmScreen::Put(ScreenBuffer& buffer, std::span<const Rect> changed, bool vsync) {
  if (connection_.Failed()) return;
  if (vsync && frameCallback_ != nullptr) WaitForFrameCallback();
  Commit(static_cast<const Buffer&>(buffer), changed);
  connection_.Flush();
  black_.reset();
}

void ShmScreen::Commit(const Buffer& buffer, std::span<const Rect> changed) {
  // The buffer's own geometry is used, not geometry_, which may have changed since it was made.
  const SurfaceGeometry& geometry = buffer.Geometry();
  if (!(geometry == committedGeometry_)) {
    if (geometry.viewport) {
      wp_viewport_set_destination(viewport_, geometry.width, geometry.height);
    } else {
      // The scale is stored in 120ths, so 240 sets a buffer scale of 2.
      wl_surface_set_buffer_scale(surface_, geometry.scale120 / 120);
    }
    committedGeometry_ = geometry;
  }
  wl_surface_attach(surface_, buffer.Get(), 0, 0);
  for (const Rect& area : changed) {
    wl_surface_damage_buffer(surface_, area.left, area.top, area.right - area.left, area.bottom - area.top);
  }
  // At most one callback is pending; a frame committed before it fires adds no second one.
  if (frameCallback_ == nullptr) {
    frameCallback_ = wl_surface_frame(surface_);
    static const wl_callback_listener listener = {[](void* data, wl_callback* callback, uint32_t) {
      auto* screen = static_cast<ShmScreen*>(data);
      wl_callback_destroy(callback);
      screen->frameCallback_ = nullptr;
    }};
    wl_callback_add_listener(frameCallback_, &listener, this);
  }
  // Attachment, damage, scale and the callback request are pending state that takes effect
  // together here, so they must all come before.
  wl_surface_commit(surface_);
  lastCommit_ = MonotonicNow();
}

}  // namespace platform
