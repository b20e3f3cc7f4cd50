#include "x11/x11_screen.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>

#include "core/picture_fit.h"

namespace platform {

namespace {

// Whether attaching shared memory failed: the server answers that with an
// error (BadAccess on a remote display), which must not end the program.
bool attachFailed = false;
int NoteAttachError(Display*, XErrorEvent*) {
  attachFailed = true;
  return 0;
}

// The pixels a region's rectangles hold, overlaps counted each time: what
// converting it costs.
int64_t PixelCount(const DamageRegion& region) {
  int64_t count = 0;
  for (const Rect& area : region.Rects()) count += area.Area();
  return count;
}

}  // namespace

X11Screen::X11Screen(Display* display, Window window, Visual* visual, int depth, int width, int height)
    : display_(display), window_(window), visual_(visual), depth_(depth),
      gc_(XCreateGC(display, window, 0, nullptr)), width_(width), height_(height) {
  standardLayout_ = visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 &&
                    visual->blue_mask == 0xFF && (depth == 24 || depth == 32);
  shared_ = XShmQueryExtension(display) == True;
  // What the server shows before the first frame, and around exposures.
  XSetWindowBackground(display, window, BlackPixel(display, DefaultScreen(display)));
  XClearWindow(display, window);
  CreatePictures();
}

X11Screen::~X11Screen() {
  DestroyPictures();
  XFreeGC(display_, gc_);
}

void X11Screen::CreatePictures() {
  for (Picture& picture : pictures_) {
    if (!(shared_ && CreateShared(picture))) {
      shared_ = false;
      CreatePlain(picture);
    }
    picture.frame = kUnknown;
  }
  windowHolds_ = kUnknown;
}

bool X11Screen::CreateShared(Picture& picture) {
  XImage* image = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr,
                                  &picture.segment, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
  if (image == nullptr) return false;
  const std::size_t size = static_cast<std::size_t>(image->bytes_per_line) * height_;
  picture.segment.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (picture.segment.shmid < 0) {
    XDestroyImage(image);
    return false;
  }
  picture.segment.shmaddr = image->data = static_cast<char*>(shmat(picture.segment.shmid, nullptr, 0));
  picture.segment.readOnly = True;
  bool attached = picture.segment.shmaddr != reinterpret_cast<char*>(-1);
  if (attached) {
    XSync(display_, False);
    attachFailed = false;
    XErrorHandler previous = XSetErrorHandler(NoteAttachError);
    attached = XShmAttach(display_, &picture.segment) == True;
    XSync(display_, False);
    XSetErrorHandler(previous);
    attached = attached && !attachFailed;
  }
  // Marked for removal now: it goes once the server and this process
  // have let go of it, however the program ends.
  shmctl(picture.segment.shmid, IPC_RMID, nullptr);
  if (!attached) {
    if (picture.segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(picture.segment.shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    picture.segment = {};
    return false;
  }
  picture.image = image;
  return true;
}

void X11Screen::CreatePlain(Picture& picture) {
  const int bytesPerLine = width_ * 4;
  char* data = static_cast<char*>(std::calloc(static_cast<std::size_t>(bytesPerLine) * height_, 1));
  picture.image = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, data,
                               static_cast<unsigned>(width_), static_cast<unsigned>(height_), 32, bytesPerLine);
}

void X11Screen::DestroyPictures() {
  Finish();
  for (Picture& picture : pictures_) {
    if (picture.image == nullptr) continue;
    if (picture.segment.shmaddr != nullptr) {
      XShmDetach(display_, &picture.segment);
      XSync(display_, False);
      shmdt(picture.segment.shmaddr);
      picture.image->data = nullptr;
    }
    XDestroyImage(picture.image);  // frees a plain image's pixels too
    picture = Picture{};
  }
}

void X11Screen::Resize(int width, int height) {
  if (width == width_ && height == height_) return;
  DestroyPictures();
  width_ = width;
  height_ = height;
  shared_ = XShmQueryExtension(display_) == True;
  CreatePictures();
}

void X11Screen::Finish() {
  if (putOutstanding_) XSync(display_, False);
  putOutstanding_ = false;
}

void X11Screen::Convert(Picture& picture, const uint32_t* rgba, int width, int height, const Rect& area) {
  XImage& image = *picture.image;
  if (standardLayout_ && image.bits_per_pixel == 32 && image.byte_order == LSBFirst) {
    CopyScaled(rgba, width, height, area, reinterpret_cast<uint32_t*>(image.data), image.bytes_per_line / 4,
               picture.placement);
    return;
  }
  // Another pixel layout: scaled into a scratch picture of the window's
  // size first, then put pixel by pixel through the visual's masks.
  scratch_.resize(static_cast<std::size_t>(width_) * height_);
  const Rect written = CopyScaled(rgba, width, height, area, scratch_.data(), width_, picture.placement);
  const auto place = [](uint32_t channel, unsigned long mask) {
    // The channel's 8 bits moved to the top of the mask.
    int top = 31;
    while (top >= 0 && (mask & (1ul << top)) == 0) --top;
    return top >= 7 ? (static_cast<unsigned long>(channel) << (top - 7)) & mask
                    : (static_cast<unsigned long>(channel) >> (7 - top)) & mask;
  };
  for (int y = written.top; y < written.bottom; ++y) {
    for (int x = written.left; x < written.right; ++x) {
      const uint32_t pixel = scratch_[static_cast<std::size_t>(y) * width_ + x];
      XPutPixel(&image, x, y,
                place((pixel >> 16) & 0xFF, visual_->red_mask) | place((pixel >> 8) & 0xFF, visual_->green_mask) |
                    place(pixel & 0xFF, visual_->blue_mask));
    }
  }
}

void X11Screen::Prepare(const uint32_t* rgba, int width, int height, const FrameDamage& damage, bool) {
  // Every put asked for is done: either image may be written.
  Finish();
  const Rect placement = FitPicture(width, height, width_, height_);
  const Rect whole{0, 0, width, height};
  // Frame n goes into whichever image takes it for the fewest pixels
  // converted: the one that holds frame n - 1 needs what changed since
  // then, the one that holds frame n - 2 what changed since that. An image
  // holding neither is filled anew: at once if it holds nothing yet, and
  // else once the other's update would be half a frame (filled, it is in
  // step again, and the two take turns with sinceBeforeLast's few pixels
  // while a program paints over its picture).
  const int64_t refill = int64_t{width} * height / 2;
  Picture* picture = nullptr;
  const DamageRegion* update = nullptr;
  int64_t fewest = 0;
  for (Picture& candidate : pictures_) {
    const bool inPlace = candidate.placement == placement;
    const DamageRegion* needed = !inPlace                             ? nullptr
                                 : candidate.frame == presented_ - 1 ? &damage.sinceLast
                                 : candidate.frame == presented_ - 2 ? &damage.sinceBeforeLast
                                                                     : nullptr;
    const int64_t cost = needed != nullptr ? PixelCount(*needed) : candidate.frame == kUnknown ? 0 : refill;
    // On a tie, the image not holding the last frame: the two stay in turn.
    if (picture == nullptr || cost < fewest || (cost == fewest && picture->frame == presented_ - 1)) {
      picture = &candidate;
      update = needed;
      fewest = cost;
    }
  }
  if (update != nullptr) {
    for (const Rect& area : update->Rects()) Convert(*picture, rgba, width, height, area);
  } else {
    if (!(placement == Rect{0, 0, width_, height_})) {
      // The bands around a scaled picture.
      std::fill_n(picture->image->data, static_cast<std::size_t>(picture->image->bytes_per_line) * height_, 0);
    }
    picture->placement = placement;
    Convert(*picture, rgba, width, height, whole);
  }
  picture->frame = presented_;

  toPut_.clear();
  if (windowHolds_ == presented_ - 1) {
    for (const Rect& area : damage.sinceLast.Rects()) {
      const Rect shown = ScaledArea(width, height, area, placement);
      if (!shown.Empty()) toPut_.push_back(shown);
    }
  } else {
    toPut_.push_back(Rect{0, 0, width_, height_});
  }
  readied_ = picture;
}

void X11Screen::Present() {
  if (readied_ == nullptr) return;
  XImage* image = readied_->image;
  for (const Rect& area : toPut_) {
    const auto w = static_cast<unsigned>(area.right - area.left), h = static_cast<unsigned>(area.bottom - area.top);
    if (shared_) {
      XShmPutImage(display_, window_, gc_, image, area.left, area.top, area.left, area.top, w, h, False);
    } else {
      XPutImage(display_, window_, gc_, image, area.left, area.top, area.left, area.top, w, h);
    }
  }
  XFlush(display_);
  putOutstanding_ = shared_ && !toPut_.empty();
  windowHolds_ = presented_++;
  readied_ = nullptr;
}

std::vector<uint32_t> X11Screen::ReadWindow() {
  Finish();
  std::vector<uint32_t> pixels(static_cast<std::size_t>(width_) * height_);
  XImage* image = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(width_),
                            static_cast<unsigned>(height_), AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const auto channel = [&](unsigned long mask) {
        int low = 0;
        while (low < 32 && (mask & (1ul << low)) == 0) ++low;
        const unsigned long value = (pixel & mask) >> low, max = mask >> low;
        return static_cast<uint32_t>(max == 0 ? 0 : value * 255 / max);
      };
      pixels[static_cast<std::size_t>(y) * width_ + x] = 0xFF000000u | channel(visual_->red_mask) << 16 |
                                                         channel(visual_->green_mask) << 8 |
                                                         channel(visual_->blue_mask);
    }
  }
  XDestroyImage(image);
  return pixels;
}

}  // namespace platform
