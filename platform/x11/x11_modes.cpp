/*
 * Switches one output to another mode through RandR and later puts the old configuration back.
 * Enter lists the output's modes, lets ChooseOfferedMode pick one, notes the present state in
 * saved_ and then changes screen size and CRTC in an order the server accepts; Leave uses saved_
 * to undo it, also when Enter fails halfway. Each operation takes fresh Resources, which own what
 * Xlib returned until the end of the scope. Without RandR 1.3 nothing is switched and the whole
 * screen counts as the output.
 */
#include "x11/x11_modes.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/mode_choice.h"

namespace platform {

// Filled by Enter and kept after Leave. It holds copies, since the Resources it was read from are
// freed when Enter returns.
struct X11Modes::Saved {
  RRCrtc crtc = 0;
  int x = 0, y = 0;
  RRMode mode = 0;
  Rotation rotation = RR_Rotate_0;
  std::vector<RROutput> outputs;
  int screenWidth = 0, screenHeight = 0, screenWidthMm = 0, screenHeightMm = 0;
};

namespace {

// The screen's resources and the output full screen goes on, with its
// CRTC: freed when done.
class Resources {
 public:
  Resources(Display* display, Window root) : display_(display) {
    resources_ = XRRGetScreenResourcesCurrent(display, root);
    if (resources_ == nullptr) return;
    // The primary output where it is lit, else the first lit one.
    const RROutput primary = XRRGetOutputPrimary(display, root);
    // Pass 0 looks at the primary output alone, pass 1 at all of them in the server's order. Both
    // loops stop as soon as crtc_ is set.
    for (int pass = 0; pass < 2 && crtc_ == nullptr; ++pass) {
      for (int i = 0; i < resources_->noutput && crtc_ == nullptr; ++i) {
        const RROutput output = resources_->outputs[i];
        if (pass == 0 && output != primary) continue;
        XRROutputInfo* info = XRRGetOutputInfo(display, resources_, output);
        if (info == nullptr) continue;
        XRRCrtcInfo* crtc = info->crtc != 0 ? XRRGetCrtcInfo(display, resources_, info->crtc) : nullptr;
        // A lit output keeps both structures for the destructor to free; those of an output passed
        // over are freed here. Hence output_ and crtc_ are either both set or both null.
        if (crtc != nullptr && crtc->mode != 0) {
          output_ = info;
          crtc_ = crtc;
          crtcId_ = info->crtc;
        } else {
          if (crtc != nullptr) XRRFreeCrtcInfo(crtc);
          XRRFreeOutputInfo(info);
        }
      }
    }
  }
  ~Resources() {
    if (crtc_ != nullptr) XRRFreeCrtcInfo(crtc_);
    if (output_ != nullptr) XRRFreeOutputInfo(output_);
    if (resources_ != nullptr) XRRFreeScreenResources(resources_);
  }
  Resources(const Resources&) = delete;
  Resources& operator=(const Resources&) = delete;

  bool Found() const { return crtc_ != nullptr; }
  XRRScreenResources* Get() const { return resources_; }
  XRROutputInfo* Output() const { return output_; }
  XRRCrtcInfo* Crtc() const { return crtc_; }
  RRCrtc CrtcId() const { return crtcId_; }
  // The pointer leads into resources_, so it is good only while this object lives. Needs Get() to
  // be non-null, as Found() ensures.
  const XRRModeInfo* Mode(RRMode id) const {
    for (int i = 0; i < resources_->nmode; ++i) {
      if (resources_->modes[i].id == id) return &resources_->modes[i];
    }
    return nullptr;
  }
  // How many CRTCs show something.
  int LitCrtcs() const {
    int lit = 0;
    for (int i = 0; i < resources_->ncrtc; ++i) {
      XRRCrtcInfo* info = XRRGetCrtcInfo(display_, resources_, resources_->crtcs[i]);
      if (info != nullptr && info->mode != 0) ++lit;
      if (info != nullptr) XRRFreeCrtcInfo(info);
    }
    return lit;
  }

 private:
  Display* display_;
  XRRScreenResources* resources_ = nullptr;
  XRROutputInfo* output_ = nullptr;
  XRRCrtcInfo* crtc_ = nullptr;
  RRCrtc crtcId_ = 0;
};

bool Sideways(Rotation rotation) { return (rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0; }

// A mode's refresh rate in whole hertz, as a mode line gives it.
int RefreshOf(const XRRModeInfo& mode) {
  // The pixel clock divided by the pixels of a whole frame, blanking included: 148500000 / (2200 *
  // 1125) gives 60. An interlaced mode sends half the lines each time: 74250000 / (2200 * 562.5)
  // is 60 too. Totals of zero give 0 rather than a division by zero.
  double lines = mode.vTotal;
  if ((mode.modeFlags & RR_DoubleScan) != 0) lines *= 2;
  if ((mode.modeFlags & RR_Interlace) != 0) lines /= 2;
  if (mode.hTotal == 0 || lines == 0) return 0;
  return static_cast<int>(std::lround(static_cast<double>(mode.dotClock) / (mode.hTotal * lines)));
}

// Storage size, not colour depth: a screen of depth 24 usually keeps its pixels in 32 bits. The
// depth itself stands in when no format matches.
int BitsPerPixel(Display* display) {
  const int depth = DefaultDepth(display, DefaultScreen(display));
  int count = 0, bits = depth;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  for (int i = 0; i < count; ++i) {
    if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
  }
  if (formats != nullptr) XFree(formats);
  return bits;
}

}  // namespace

X11Modes::X11Modes(X11Display& display) : display_(display), root_(DefaultRootWindow(display.Get())) {
  int event = 0, error = 0, major = 0, minor = 0;
  Display* dpy = display_.Get();
  // 1.3 is the first version with XRRGetScreenResourcesCurrent and XRRGetOutputPrimary, which
  // Resources calls.
  randr_ = XRRQueryExtension(dpy, &event, &error) && XRRQueryVersion(dpy, &major, &minor) &&
           (major > 1 || (major == 1 && minor >= 3));
}

X11Modes::~X11Modes() { Leave(); }

Rect X11Modes::OutputArea() {
  Display* display = display_.Get();
  const int screen = DefaultScreen(display);
  Rect whole{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
  if (!randr_) return whole;
  X11Display::Tolerated tolerated(display_);
  Resources resources(display, root_);
  if (!resources.Found()) return whole;
  const XRRCrtcInfo& crtc = *resources.Crtc();
  // Right and bottom lie just past the output: 1920x1080 at x 1920 gives 1920, 0, 3840, 1080.
  return Rect{crtc.x, crtc.y, crtc.x + static_cast<int>(crtc.width), crtc.y + static_cast<int>(crtc.height)};
}

bool X11Modes::Enter(const GraphicsMode& wanted) {
  if (!randr_) return false;
  Display* display = display_.Get();
  X11Display::Tolerated tolerated(display_);
  Resources resources(display, root_);
  if (!resources.Found()) return false;
  const XRRCrtcInfo& crtc = *resources.Crtc();
  const bool sideways = Sideways(crtc.rotation);

  // The two lists run in step, so the index ChooseOfferedMode returns in `offered` also finds the
  // mode's id in `ids`. A mode without details is left out of both.
  std::vector<RRMode> ids;
  std::vector<OfferedMode> offered;
  const int bits = BitsPerPixel(display);
  for (int i = 0; i < resources.Output()->nmode; ++i) {
    const XRRModeInfo* mode = resources.Mode(resources.Output()->modes[i]);
    if (mode == nullptr) continue;
    // Modes are listed unrotated. On an output turned by 90 degrees a 1920x1080 mode is offered as
    // 1080x1920, the size the program would see.
    const int width = static_cast<int>(sideways ? mode->height : mode->width);
    const int height = static_cast<int>(sideways ? mode->width : mode->height);
    ids.push_back(mode->id);
    offered.push_back({width, height, bits, RefreshOf(*mode)});
  }
  const int chosen = ChooseOfferedMode(wanted, offered);
  if (chosen < 0) return false;
  const OfferedMode& target = offered[static_cast<std::size_t>(chosen)];
  if (ids[static_cast<std::size_t>(chosen)] == crtc.mode) return true;  // shown already

  const int screen = DefaultScreen(display);
  // Taken once: a second Enter without a Leave between must not save the switched mode as the one
  // to go back to.
  if (saved_ == nullptr) {
    saved_ = std::make_unique<Saved>();
    saved_->crtc = resources.CrtcId();
    saved_->x = crtc.x;
    saved_->y = crtc.y;
    saved_->mode = crtc.mode;
    saved_->rotation = crtc.rotation;
    saved_->outputs.assign(crtc.outputs, crtc.outputs + crtc.noutput);
    saved_->screenWidth = DisplayWidth(display, screen);
    saved_->screenHeight = DisplayHeight(display, screen);
    saved_->screenWidthMm = DisplayWidthMM(display, screen);
    saved_->screenHeightMm = DisplayHeightMM(display, screen);
  }
  // A lone output covering the whole screen takes the screen's size with
  // it, as a mode switch on a single monitor does; with others lit, the
  // screen stays and only this output changes.
  const bool wholeScreen = crtc.x == 0 && crtc.y == 0 && static_cast<int>(crtc.width) == saved_->screenWidth &&
                           static_cast<int>(crtc.height) == saved_->screenHeight && resources.LitCrtcs() == 1;
  const int width = wholeScreen ? target.width : saved_->screenWidth;
  const int height = wholeScreen ? target.height : saved_->screenHeight;
  // Leave needs these to keep the screen large enough for the mode it is leaving.
  enteredWidth_ = width;
  enteredHeight_ = height;
  // The screen grows first where it must hold the new mode, and shrinks
  // after.
  const int roomWidth = std::max(width, saved_->screenWidth), roomHeight = std::max(height, saved_->screenHeight);
  // A CRTC must fit inside the screen at each step. From 1920x1080 to 2560x1440 the screen grows
  // here and stays; to 1280x720 nothing happens here, and the shrink follows once the CRTC has the
  // smaller mode.
  if (roomWidth != saved_->screenWidth || roomHeight != saved_->screenHeight) SetScreenSize(roomWidth, roomHeight);
  const Status status = XRRSetCrtcConfig(display, resources.Get(), resources.CrtcId(), CurrentTime, crtc.x, crtc.y,
                                         ids[static_cast<std::size_t>(chosen)], crtc.rotation, crtc.outputs,
                                         crtc.noutput);
  // Set before the result is checked, because Leave does nothing without it, and after a refusal
  // the screen may already have grown.
  switched_ = true;
  if (status == RRSetConfigSuccess && (width != roomWidth || height != roomHeight)) {
    SetScreenSize(width, height);
  }
  if (status != RRSetConfigSuccess || tolerated.Refused()) {
    Leave();
    return false;
  }
  return true;
}

void X11Modes::SetScreenSize(int width, int height) {
  // The millimetres in proportion, as a monitor's would be.
  const int mmWidth = saved_->screenWidthMm * width / std::max(1, saved_->screenWidth);
  // In whole numbers, so rounded down: 508 mm for 1920 pixels becomes 338 mm for 1280. The lower
  // bounds of 1 prevent a division by zero and a size of 0 mm.
  const int mmHeight = saved_->screenHeightMm * height / std::max(1, saved_->screenHeight);
  XRRSetScreenSize(display_.Get(), root_, width, height, std::max(1, mmWidth), std::max(1, mmHeight));
}

void X11Modes::Leave() {
  if (!switched_ || saved_ == nullptr) return;
  switched_ = false;
  Display* display = display_.Get();
  X11Display::Tolerated tolerated(display_);
  Resources resources(display, root_);
  if (resources.Get() == nullptr) return;
  // Room for the output's old mode first, then the mode, then the size.
  SetScreenSize(std::max(saved_->screenWidth, enteredWidth_), std::max(saved_->screenHeight, enteredHeight_));
  XRRSetCrtcConfig(display, resources.Get(), saved_->crtc, CurrentTime, saved_->x, saved_->y, saved_->mode,
                   saved_->rotation, saved_->outputs.data(), static_cast<int>(saved_->outputs.size()));
  // Uses the saved millimetres directly, not SetScreenSize, so that no rounding comes in.
  XRRSetScreenSize(display, root_, saved_->screenWidth, saved_->screenHeight, saved_->screenWidthMm,
                   saved_->screenHeightMm);
}

}  // namespace platform
