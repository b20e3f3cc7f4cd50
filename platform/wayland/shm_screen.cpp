#include "wayland/shm_screen.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <climits>

#include "core/picture_fit.h"
#include "protocols/viewporter-client-protocol.h"

namespace platform {

namespace {

// How long a frame waits for a buffer the compositor gives back, every
// buffer being held, before it is dropped.
constexpr Nanos kBufferPatience = 200 * kNanosPerMilli;

}  // namespace

ShmScreen::ShmScreen(WaylandConnection& connection, wl_shm* shm, wl_surface* surface, wp_viewport* viewport,
                     int hertz, std::function<bool()> stop)
    : connection_(connection),
      shm_(shm),
      surface_(surface),
      viewport_(viewport),
      period_(1'000'000'000 / std::max(1, hertz)),
      stop_(std::move(stop)) {}

ShmScreen::~ShmScreen() {
  if (frameCallback_ != nullptr) wl_callback_destroy(frameCallback_);
  DropBuffers();
}

bool ShmScreen::AddBuffer() {
  const int width = buffersGeometry_.BufferWidth(), height = buffersGeometry_.BufferHeight();
  const std::size_t bytes = std::size_t{4} * width * height;
  const int fd = memfd_create("demos-frame", MFD_CLOEXEC);
  if (fd < 0) return false;
  void* pixels = MAP_FAILED;
  if (ftruncate(fd, static_cast<off_t>(bytes)) == 0) {
    pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  if (pixels == MAP_FAILED) {
    close(fd);
    return false;
  }
  // A new file reads as zeros: black.
  wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<int32_t>(bytes));
  auto buffer = std::make_unique<Buffer>();
  buffer->screen = this;
  buffer->index = book_.Add();
  buffer->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
  buffer->pixels = static_cast<uint32_t*>(pixels);
  buffer->bytes = bytes;
  buffer->width = width;
  buffer->height = height;
  buffer->geometry = buffersGeometry_;
  wl_shm_pool_destroy(pool);
  close(fd);
  static const wl_buffer_listener listener = {[](void* data, wl_buffer*) {
    auto* released = static_cast<Buffer*>(data);
    released->screen->book_.Released(released->index);
  }};
  wl_buffer_add_listener(buffer->buffer, &listener, buffer.get());
  buffers_.push_back(std::move(buffer));
  return true;
}

void ShmScreen::DropBuffers() {
  // The compositor keeps what it shows of a destroyed buffer until the next
  // one comes.
  for (const auto& buffer : buffers_) {
    wl_buffer_destroy(buffer->buffer);
    munmap(buffer->pixels, buffer->bytes);
  }
  buffers_.clear();
  book_.Reset();
}

bool ShmScreen::ShowBlack() {
  DropBuffers();
  buffersGeometry_ = geometry_;
  if (geometry_.Empty() || !AddBuffer() || !AddBuffer()) return false;
  book_.Begin();  // held as book_ says once committed below
  Commit(*buffers_[1], true);
  return connection_.Flush();
}

void ShmScreen::Prepare(const uint32_t* rgba, int width, int height, const FrameDamage& damage, bool vsync) {
  prepared_ = -1;
  vsync_ = vsync;
  if (geometry_.Empty() || connection_.Failed()) {
    book_.Skipped();
    return;
  }
  if (!(geometry_ == buffersGeometry_)) {
    DropBuffers();
    buffersGeometry_ = geometry_;
  }
  std::optional<BufferBook::Choice> choice = book_.Choose();
  if (!choice) {
    connection_.Dispatch(MonotonicNow() + kBufferPatience,
                         [&] { return book_.Choose().has_value() || stop_(); });
    choice = book_.Choose();
  }
  if (choice && choice->buffer == book_.Count() && !AddBuffer()) choice.reset();
  if (!choice) {
    book_.Skipped();
    return;
  }
  Buffer& buffer = *buffers_[choice->buffer];
  const Rect placement = FitPicture(width, height, buffer.width, buffer.height);
  const Rect picture{0, 0, width, height};
  switch (choice->fill) {
    case BufferBook::Fill::kWhole:
      CopyScaled(rgba, width, height, picture, buffer.pixels, buffer.width, placement);
      break;
    case BufferBook::Fill::kSinceLast:
    case BufferBook::Fill::kSinceBeforeLast: {
      const DamageRegion& region =
          choice->fill == BufferBook::Fill::kSinceLast ? damage.sinceLast : damage.sinceBeforeLast;
      const DamageRegion clipped = region.ClippedTo(picture);
      for (const Rect& area : clipped.Rects()) {
        CopyScaled(rgba, width, height, area, buffer.pixels, buffer.width, placement);
      }
      break;
    }
  }
  book_.Filled(choice->buffer);
  changed_.clear();
  const DamageRegion changed = damage.sinceLast.ClippedTo(picture);
  for (const Rect& area : changed.Rects()) changed_.push_back(ScaledArea(width, height, area, placement));
  prepared_ = choice->buffer;
}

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

void ShmScreen::Present() {
  if (prepared_ < 0 || connection_.Failed()) return;
  if (vsync_ && frameCallback_ != nullptr) WaitForFrameCallback();
  Commit(*buffers_[prepared_], false);
  connection_.Flush();
  prepared_ = -1;
}

void ShmScreen::Commit(const Buffer& buffer, bool wholeDamage) {
  if (!(buffer.geometry == committedGeometry_)) {
    if (buffer.geometry.viewport) {
      wp_viewport_set_destination(viewport_, buffer.geometry.width, buffer.geometry.height);
    } else {
      wl_surface_set_buffer_scale(surface_, buffer.geometry.scale120 / 120);
    }
    committedGeometry_ = buffer.geometry;
    wholeDamage = true;
  }
  wl_surface_attach(surface_, buffer.buffer, 0, 0);
  const bool followsShown = book_.Committed();
  if (wholeDamage || !followsShown) {
    wl_surface_damage_buffer(surface_, 0, 0, INT32_MAX, INT32_MAX);
  } else {
    for (const Rect& area : changed_) {
      wl_surface_damage_buffer(surface_, area.left, area.top, area.right - area.left, area.bottom - area.top);
    }
  }
  if (frameCallback_ == nullptr) {
    frameCallback_ = wl_surface_frame(surface_);
    static const wl_callback_listener listener = {[](void* data, wl_callback* callback, uint32_t) {
      auto* screen = static_cast<ShmScreen*>(data);
      wl_callback_destroy(callback);
      screen->frameCallback_ = nullptr;
    }};
    wl_callback_add_listener(frameCallback_, &listener, this);
  }
  wl_surface_commit(surface_);
  lastCommit_ = MonotonicNow();
}

}  // namespace platform
