/*
 * Puts frames into an X11 window from XImages, in memory shared with the server where it can
 * attach it, otherwise in the process's own. MakeBuffer builds a copy, Put sends its changed
 * rectangles, and Handle or Finish reports through Copies() that a shared copy may be drawn into
 * again. Until then the server may still be reading it. The images_ list ties a completion event
 * back to its buffer.
 */
#include "x11/x11_screen.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <vector>

namespace platform {

namespace {

// Whether attaching shared memory failed: the server answers that with an
// error (BadAccess on a remote display), which must not end the program.
bool attachFailed = false;
// Returning lets the program go on, where Xlib's default handler would end it.
int NoteAttachError(Display*, XErrorEvent*) {
  attachFailed = true;
  return 0;
}

}  // namespace

// One copy of the picture: an XImage, in shared memory or the process's own.
class X11Screen::Image : public ScreenBuffer {
 public:
  // Takes over the image and its pixels. The segment is copied, and the image pointed at the copy,
  // because the one XShmCreateImage was given is a local of MakeBuffer.
  Image(X11Screen& screen, XImage* image, const XShmSegmentInfo& segment)
      : ScreenBuffer(ScreenView{reinterpret_cast<uint8_t*>(image->data), image->width, image->height,
                                image->bytes_per_line, screen.format_}),
        screen_(screen), display_(screen.display_), image_(image), segment_(segment) {
    // Xlib finds a shared image's segment through the image.
    if (Shared()) image_->obdata = reinterpret_cast<char*>(&segment_);
    screen_.images_.push_back(this);
  }
  // The server detaches first, and XSync waits until it has, before this process unmaps the
  // memory. The data pointer is cleared so that the image doesn't keep an address no longer
  // mapped.
  ~Image() override {
    std::erase(screen_.images_, this);
    if (segment_.shmaddr != nullptr) {
      XShmDetach(display_, &segment_);
      XSync(display_, False);
      shmdt(segment_.shmaddr);
      image_->data = nullptr;
    }
    XDestroyImage(image_);  // frees a plain image's pixels too
  }
  XImage* Get() const { return image_; }
  ShmSeg Segment() const { return segment_.shmseg; }
  bool Shared() const { return segment_.shmaddr != nullptr; }

 private:
  X11Screen& screen_;
  Display* display_;
  XImage* image_;
  XShmSegmentInfo segment_;
};

bool X11Screen::FormatFor(Display* display, const Visual* visual, int depth, PixelFormat& format) {
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  int bitsPerPixel = 0;
  for (int i = 0; i < count; ++i) {
    if (formats[i].depth == depth) bitsPerPixel = formats[i].bits_per_pixel;
  }
  if (formats != nullptr) XFree(formats);
  format = PixelFormat{bitsPerPixel / 8,
                       static_cast<uint32_t>(visual->red_mask),
                       static_cast<uint32_t>(visual->green_mask),
                       static_cast<uint32_t>(visual->blue_mask),
                       0,
                       ImageByteOrder(display) == MSBFirst};
  // A depth the server lists no format for leaves bitsPerPixel at 0 and is refused here. `format`
  // is written even then, so use it only after true.
  return (bitsPerPixel == 16 || bitsPerPixel == 32) && format.Valid();
}

X11Screen::X11Screen(Display* display, Window window, Visual* visual, int depth, const PixelFormat& format,
                     int width, int height)
    : display_(display), window_(window), visual_(visual), depth_(depth), format_(format),
      gc_(XCreateGC(display, window, 0, nullptr)), width_(width), height_(height) {
  shared_ = XShmQueryExtension(display) == True;
  // Extension events get their numbers from the server at run time, so the type to compare with is
  // worked out here.
  if (shared_) completionEvent_ = XShmGetEventBase(display) + ShmCompletion;
}

// Buffers must be destroyed before the screen: Image's destructor still removes itself from
// images_.
X11Screen::~X11Screen() { XFreeGC(display_, gc_); }

std::unique_ptr<ScreenBuffer> X11Screen::MakeBuffer(const ScreenShape& shape) {
  const auto width = static_cast<unsigned>(shape.width), height = static_cast<unsigned>(shape.height);
  if (shared_) {
    XShmSegmentInfo segment{};
    XImage* image = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &segment,
                                    width, height);
    if (image != nullptr) {
      const std::size_t size = static_cast<std::size_t>(image->bytes_per_line) * height;
      segment.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
      // shmat reports failure as -1, not null, so a failed shmget is given the same value and one
      // test covers both.
      segment.shmaddr = segment.shmid >= 0 ? static_cast<char*>(shmat(segment.shmid, nullptr, 0))
                                           : reinterpret_cast<char*>(-1);
      // The server only reads from the segment; ReadWindowValues fetches pixels by XGetImage
      // instead.
      segment.readOnly = True;
      bool attached = segment.shmaddr != reinterpret_cast<char*>(-1);
      if (attached) {
        image->data = segment.shmaddr;
        // Errors arrive late. This sync lets those of earlier requests reach the usual handler;
        // the one after XShmAttach brings its error in while NoteAttachError is still installed.
        XSync(display_, False);
        attachFailed = false;
        XErrorHandler previous = XSetErrorHandler(NoteAttachError);
        attached = XShmAttach(display_, &segment) == True;
        XSync(display_, False);
        XSetErrorHandler(previous);
        attached = attached && !attachFailed;
      }
      // Marked for removal now: it goes once the server and this process
      // have let go of it, however the program ends.
      if (segment.shmid >= 0) shmctl(segment.shmid, IPC_RMID, nullptr);
      if (attached) return std::make_unique<Image>(*this, image, segment);
      if (segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment.shmaddr);
      image->data = nullptr;
      XDestroyImage(image);
    }
    // Not on this display (a remote one): plain images from now on.
    shared_ = false;
  }
  // With 0 bytes per line Xlib works out the length itself, padding rows to 32 bits: at 16 bits a
  // pixel, 3 pixels take 8 bytes.
  XImage* image = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr, width,
                               height, 32, 0);
  if (image == nullptr) return nullptr;
  // From the C heap, because XDestroyImage releases it with free.
  image->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image->bytes_per_line) * height, 1));
  if (image->data == nullptr) {
    XDestroyImage(image);
    return nullptr;
  }
  return std::make_unique<Image>(*this, image, XShmSegmentInfo{});
}

void X11Screen::Put(ScreenBuffer& buffer, std::span<const Rect> changed, bool) {
  const Image& image = static_cast<const Image&>(buffer);
  for (std::size_t i = 0; i < changed.size(); ++i) {
    // Clipped to the window, which may have become smaller than the buffer: at 640x480, an area
    // from 600,400 to 700,500 is cut to 40 by 80.
    const Rect area = changed[i].Intersection(Rect{0, 0, width_, height_});
    const auto w = static_cast<unsigned>(area.right - area.left), h = static_cast<unsigned>(area.bottom - area.top);
    if (image.Shared()) {
      // The last put asks for the server's word once it has read the image.
      const bool last = i + 1 == changed.size();
      // Sent without the size check of the plain path, since the last put must go out for its
      // completion event to release the buffer.
      XShmPutImage(display_, window_, gc_, image.Get(), area.left, area.top, area.left, area.top, w, h,
                   last ? True : False);
      putOutstanding_ = true;
    } else if (w > 0 && h > 0) {
      XPutImage(display_, window_, gc_, image.Get(), area.left, area.top, area.left, area.top, w, h);
    }
  }
  XFlush(display_);
  // A shared image put no rectangle of is not read.
  if (image.Shared() && changed.empty() && Copies() != nullptr) Copies()->Released(buffer);
}

bool X11Screen::Handle(const XEvent& event) {
  if (completionEvent_ < 0 || event.type != completionEvent_) return false;
  const auto& done = reinterpret_cast<const XShmCompletionEvent&>(event);
  for (Image* image : images_) {
    if (image->Shared() && image->Segment() == done.shmseg && Copies() != nullptr) Copies()->Released(*image);
  }
  // True even when no buffer matches, as when it was destroyed meanwhile: the event was still the
  // screen's own.
  return true;
}

void X11Screen::AwaitRelease(Nanos, const std::function<bool()>&) { Finish(); }

void X11Screen::Finish() {
  // After the round trip the server has carried out the puts and so has read the shared memory.
  // XPutImage copies pixels into the request, so plain images never need this wait.
  if (putOutstanding_) XSync(display_, False);
  putOutstanding_ = false;
  if (Copies() != nullptr) Copies()->ReleasedAll();
}

void X11Screen::Resize(int width, int height) {
  width_ = width;
  height_ = height;
}

std::vector<uint32_t> X11Screen::ReadWindowValues() {
  // Puts still under way must land first, or the picture read back could be an older one.
  Finish();
  XImage* image = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  std::vector<uint32_t> values(static_cast<std::size_t>(width_) * height_);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      // Rows follow one another: in a window 640 wide, x 3 of row 2 is value 1283. XGetPixel takes
      // care of the image's byte order.
      values[static_cast<std::size_t>(y) * width_ + x] = static_cast<uint32_t>(XGetPixel(image, x, y));
    }
  }
  XDestroyImage(image);
  return values;
}

std::vector<uint32_t> X11Screen::ReadWindow() {
  std::vector<uint32_t> pixels = ReadWindowValues();
  for (uint32_t& pixel : pixels) pixel = format_.Decode(pixel);
  return pixels;
}

}  // namespace platform
