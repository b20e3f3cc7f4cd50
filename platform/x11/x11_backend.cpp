#include "x11/x11_backend.h"

#include <X11/Xutil.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <string>

#include "core/screen_copies.h"
#include "linux_common/signals.h"
#include "x11/x11_display.h"
#include "x11/x11_keyboard.h"
#include "x11/x11_modes.h"
#include "x11/x11_screen.h"
#include "x11/x11_window.h"

namespace platform {

namespace {

// How long opening waits for the window manager to show the window, and
// for a keyboard grab another client holds (a busy machine's manager can be
// slow; the run goes on either way).
constexpr Nanos kMapPatience = 5'000 * kNanosPerMilli;
constexpr Nanos kGrabPatience = 1'000 * kNanosPerMilli;

// The TrueColor visual frames are shown in: the default where it is one,
// else the deepest the server offers, with a colormap of its own.
bool ChooseVisual(Display* display, X11Visual& chosen, DisplayError& error) {
  const int screen = DefaultScreen(display);
  Visual* standard = DefaultVisual(display, screen);
  if (standard->c_class == TrueColor) {
    chosen = X11Visual{standard, DefaultDepth(display, screen), 0};
    return true;
  }
  XVisualInfo wanted{};
  wanted.screen = screen;
  wanted.c_class = TrueColor;
  int count = 0;
  XVisualInfo* offered = XGetVisualInfo(display, VisualScreenMask | VisualClassMask, &wanted, &count);
  const XVisualInfo* deepest = nullptr;
  for (int i = 0; i < count; ++i) {
    if (deepest == nullptr || offered[i].depth > deepest->depth) deepest = &offered[i];
  }
  if (deepest != nullptr) {
    chosen = X11Visual{deepest->visual, deepest->depth,
                       XCreateColormap(display, RootWindow(display, screen), deepest->visual, AllocNone)};
  }
  if (offered != nullptr) XFree(offered);
  if (deepest == nullptr) {
    error = {DisplayErrorCode::kColoursUnavailable,
             "the display offers no TrueColor visual (depth " + std::to_string(DefaultDepth(display, screen)) + ")"};
    return false;
  }
  return true;
}

}  // namespace

struct X11Backend::State {
  State(const GraphicsMode& mode, BackendEvents& events) : mode(mode), events(events) {}
  ~State() { Close(); }

  bool FullScreen() const { return mode.Kind() == DisplayKind::kFullScreen && host == 0; }
  // The window frames are put in: the program's own, or the host's.
  Window Drawable() const { return host != 0 ? host : window->Get(); }
  bool Open(DisplayError& error);
  // Into another program's window (a screen saver's): see BackendOptions.
  bool OpenInto(uint64_t hostWindow, DisplayError& error);
  void Close();
  void Handle(XEvent& event);
  // Handles every event the server has sent, and what ends the run.
  void TakePending();
  // A full-screen window that lost the focus is minimised, the desktop's
  // mode back; shown again, it takes its mode again (the rest is the
  // core's: BackendEvents::DisplayLost).
  void SetDisplayLost(bool lost);
  void CentrePointer();
  void GrabKeyboard();

  GraphicsMode mode;
  BackendEvents& events;
  std::unique_ptr<X11Display> display;  // first in, last out
  X11Visual visual;
  PixelFormat format;
  bool managed = false;  // a window manager runs
  std::unique_ptr<X11Modes> modes;
  std::unique_ptr<X11Window> window;
  std::unique_ptr<X11Screen> screen;
  std::unique_ptr<ScreenCopies> frames;
  std::unique_ptr<X11Keyboard> keyboard;  // none in a host's window
  Window host = 0;                        // the window drawn in, not ours
  bool mapped = false;
  bool closed = false;
};

bool X11Backend::State::OpenInto(uint64_t hostWindow, DisplayError& error) {
  display = X11Display::Open(events, error);
  if (display == nullptr) return false;
  Display* dpy = display->Get();
  host = hostWindow == kHostRootWindow ? DefaultRootWindow(dpy) : static_cast<Window>(hostWindow);
  XWindowAttributes attributes{};
  {
    X11Display::Tolerated tolerated(*display);  // a window that is no more
    if (XGetWindowAttributes(dpy, host, &attributes) == 0 || tolerated.Refused()) {
      error = {DisplayErrorCode::kWindowFailed, "there is no window " + std::to_string(hostWindow) + " to draw in"};
      host = 0;
      return false;
    }
    // Its size and its end; nothing of its input, which is its owner's.
    XSelectInput(dpy, host, attributes.your_event_mask | StructureNotifyMask | ExposureMask);
  }
  display->Borrow(host);
  visual = X11Visual{attributes.visual, attributes.depth, 0};
  if (attributes.visual->c_class != TrueColor ||
      !X11Screen::FormatFor(dpy, visual.visual, visual.depth, format)) {
    error = {DisplayErrorCode::kColoursUnavailable,
             "the window to draw in is not of a TrueColor visual of depth 15 to 32"};
    return false;
  }
  screen = std::make_unique<X11Screen>(dpy, host, visual.visual, visual.depth, format, attributes.width,
                                       attributes.height);
  frames = std::make_unique<ScreenCopies>(*screen, 3);
  mapped = attributes.map_state == IsViewable;
  // No keys of its own: what the host's owner does with them is its own.
  events.FocusGained({});
  return true;
}

bool X11Backend::State::Open(DisplayError& error) {
  display = X11Display::Open(events, error);
  if (display == nullptr) return false;
  Display* dpy = display->Get();
  if (!ChooseVisual(dpy, visual, error)) return false;
  if (!X11Screen::FormatFor(dpy, visual.visual, visual.depth, format)) {
    error = {DisplayErrorCode::kColoursUnavailable, "its TrueColor visual has depth " + std::to_string(visual.depth) +
                                                        "; the programs draw at depths 15 to 32"};
    return false;
  }

  Rect area{kWindowLeft, kWindowTop, kWindowLeft + mode.width, kWindowTop + mode.height};
  if (FullScreen()) {
    {
      X11Display::Tolerated tolerated(*display);  // a manager that went away leaves its window behind
      managed = WindowManagerRuns(dpy);
    }
    modes = std::make_unique<X11Modes>(*display);
    modes->Enter(mode);
    area = modes->OutputArea();
  }
  window = std::make_unique<X11Window>(dpy, visual, area, FullScreen(), managed);
  screen = std::make_unique<X11Screen>(dpy, window->Get(), visual.visual, visual.depth, format,
                                       area.right - area.left, area.bottom - area.top);
  // Three copies: the two frames take turns in, and one to draw in while
  // the server still reads another.
  frames = std::make_unique<ScreenCopies>(*screen, 3);
  // The keys down now are held, not pressed.
  keyboard = X11Keyboard::Open(dpy, events);

  XMapRaised(dpy, window->Get());
  const Nanos deadline = MonotonicNow() + kMapPatience;
  while (!mapped && !events.EndRequested() && MonotonicNow() < deadline) {
    TakePending();
    if (mapped) break;
    pollfd connection{ConnectionNumber(dpy), POLLIN, 0};
    const timespec pause{0, 10 * kNanosPerMilli};
    ppoll(&connection, 1, &pause, nullptr);
  }
  if (FullScreen()) {
    if (!managed) GrabKeyboard();
    CentrePointer();
  }
  return true;
}

void X11Backend::State::GrabKeyboard() {
  // Without a window manager nobody gives a window the focus: it takes it,
  // and the keyboard, while another client may still hold a grab.
  Display* dpy = display->Get();
  const Nanos deadline = MonotonicNow() + kGrabPatience;
  X11Display::Tolerated tolerated(*display);  // not viewable yet: no focus to set
  XSetInputFocus(dpy, window->Get(), RevertToParent, CurrentTime);
  while (XGrabKeyboard(dpy, window->Get(), True, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess &&
         MonotonicNow() < deadline) {
    const timespec pause{0, 10 * kNanosPerMilli};
    nanosleep(&pause, nullptr);
  }
}

void X11Backend::State::CentrePointer() {
  XWarpPointer(display->Get(), 0, Drawable(), 0, 0, 0, 0, screen->Width() / 2, screen->Height() / 2);
  XFlush(display->Get());
}

void X11Backend::State::Close() {
  if (closed || display == nullptr) return;
  closed = true;
  keyboard.reset();
  frames.reset();
  screen.reset();
  // The mode back before the window goes: the desktop is not shown at the
  // demo's size for a moment.
  if (modes != nullptr) modes->Leave();
  window.reset();
  modes.reset();
  if (visual.colormap != 0) XFreeColormap(display->Get(), visual.colormap);
  XSync(display->Get(), False);
  display.reset();
}

void X11Backend::State::SetDisplayLost(bool lost) {
  if (lost == events.DisplayIsLost()) return;
  if (lost) {
    modes->Leave();
    if (managed) XIconifyWindow(display->Get(), window->Get(), DefaultScreen(display->Get()));
  } else {
    modes->Enter(mode);
  }
  events.DisplayLost(lost);
}

void X11Backend::State::Handle(XEvent& event) {
  if (screen->Handle(event)) return;
  const Window own = Drawable();
  switch (event.type) {
    case KeyPress:
    case KeyRelease:
    case KeymapNotify:
      if (keyboard != nullptr) keyboard->Handle(event);
      break;
    case FocusIn:
    case FocusOut:
      if (keyboard != nullptr) keyboard->Handle(event);
      // A full screen that loses the focus to another window gives the
      // desktop back (a manager's own focus changes are not that).
      if (event.type == FocusOut && FullScreen() && managed && event.xfocus.mode == NotifyNormal &&
          event.xfocus.detail != NotifyInferior && event.xfocus.detail != NotifyPointer) {
        SetDisplayLost(true);
      }
      break;
    case Expose:
      if (event.xexpose.count == 0) frames->Forget();
      break;
    case ConfigureNotify:
      if (event.xconfigure.window == own) screen->Resize(event.xconfigure.width, event.xconfigure.height);
      break;
    case MapNotify:
      if (event.xmap.window != own) break;
      mapped = true;
      if (FullScreen()) SetDisplayLost(false);
      break;
    case UnmapNotify:
      if (event.xunmap.window != own) break;
      mapped = false;
      if (FullScreen()) SetDisplayLost(true);
      break;
    case DestroyNotify:
      if (event.xdestroywindow.window != own) break;
      if (host != 0) {
        // A host's window going is its owner's way of ending the show.
        events.TerminationRequested(0);
      } else {
        events.DisplayGone({DisplayErrorCode::kDisplayLost, "another program destroyed the window"});
      }
      break;
    case ClientMessage:
      if (window != nullptr) window->Handle(event.xclient);
      break;
    case MappingNotify:
      if (event.xmapping.request != MappingPointer) XRefreshKeyboardMapping(&event.xmapping);
      break;
    default:
      break;
  }
}

void X11Backend::State::TakePending() {
  Display* dpy = display->Get();
  while (XPending(dpy) > 0) {
    XEvent event;
    XNextEvent(dpy, &event);
    // Where the server cannot tell auto-repeats apart, each repeat is a
    // release and a press at the same moment: the release is dropped, so
    // the press is seen while the key is down.
    if (event.type == KeyRelease && keyboard != nullptr && !keyboard->DetectsRepeats() &&
        XEventsQueued(dpy, QueuedAfterReading) > 0) {
      XEvent next;
      XPeekEvent(dpy, &next);
      if (next.type == KeyPress && next.xkey.keycode == event.xkey.keycode && next.xkey.time == event.xkey.time) {
        continue;
      }
    }
    Handle(event);
  }
  // The host's window destroyed by its owner: the end of the show, which
  // may come before its DestroyNotify does.
  if (host != 0 && display->BorrowedGone()) events.TerminationRequested(0);
  if (DisplayError refusal; display->TakeRefusal(refusal)) events.DisplayGone(std::move(refusal));
  if (const int code = TerminationExitCode(); code != 0) events.TerminationRequested(code);
}

std::unique_ptr<X11Backend> X11Backend::Open(const GraphicsMode& mode, const BackendOptions& options,
                                             BackendEvents& events, DisplayError& error) {
  auto state = std::make_unique<State>(mode, events);
  const bool opened = options.hostWindow != 0 ? state->OpenInto(options.hostWindow, error) : state->Open(error);
  if (!opened) return nullptr;
  std::unique_ptr<X11Backend> backend(new X11Backend(std::move(state)));
  backend->PumpEvents(kPollOnly);
  return backend;
}

X11Backend::X11Backend(std::unique_ptr<State> state) : state_(std::move(state)) {}

X11Backend::~X11Backend() = default;

Screen& X11Backend::FrameScreen() { return *state_->frames; }

void X11Backend::Close(int) { state_->Close(); }

void X11Backend::WaitUntilPresented() {
  if (state_->screen != nullptr) state_->screen->Finish();
}

std::vector<uint32_t> X11Backend::ReadShown() {
  if (state_->screen == nullptr) return {};
  return state_->screen->ReadWindow();
}

void X11Backend::PumpEvents(Nanos deadline) {
  State& state = *state_;
  if (state.closed) return;
  Display* dpy = state.display->Get();
  state.TakePending();
  if (deadline == kPollOnly) return;
  while (!state.events.EndRequested()) {
    const Nanos left = deadline - MonotonicNow();
    if (left <= 0) break;
    // Asleep until the server sends something or the deadline, to the
    // nanosecond. Every event Xlib had read is taken above, so none waits
    // unseen in its queue; what was asked is sent first. A signal cuts the
    // wait short.
    XFlush(dpy);
    pollfd connection{ConnectionNumber(dpy), POLLIN, 0};
    const timespec timeout{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
    ppoll(&connection, 1, &timeout, nullptr);
    state.TakePending();
  }
}

}  // namespace platform
