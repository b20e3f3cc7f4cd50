#include "x11/x11_backend.h"

#include <SDL2/SDL.h>
#define GL_GLEXT_PROTOTYPES
#include <SDL2/SDL_opengl.h>
#include <malloc.h>

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>

#include "x11/display_mode.h"
#include "x11/gl_presenter.h"
#include "wayland/wayland_keyboard.h"
#include "x11/x11_screen.h"
#include "linux/signals.h"
#include "x11/x11_extras.h"
#include "x11/x11_keyboard.h"
#include "core/screen_copies.h"
#include <SDL2/SDL_syswm.h>

namespace platform {

namespace {

// The named keys as SDL calls them (letters, digits and F1..F12 go by
// ranges). X11's keysyms are XKB's: the Wayland backend's table reads them.
struct KeyCodes {
  VirtualKey key;
  SDL_Keycode sdl;
};
constexpr KeyCodes kNamedKeyCodes[] = {
    {kKeyEscape, SDLK_ESCAPE}, {kKeyBackspace, SDLK_BACKSPACE}, {kKeyTab, SDLK_TAB},
    {kKeyEnter, SDLK_RETURN},  {kKeyShift, SDLK_LSHIFT},        {kKeyShift, SDLK_RSHIFT},
    {kKeyControl, SDLK_LCTRL}, {kKeyControl, SDLK_RCTRL},       {kKeyAlt, SDLK_LALT},
    {kKeyAlt, SDLK_RALT},      {kKeySpace, SDLK_SPACE},         {kKeyLeft, SDLK_LEFT},
    {kKeyUp, SDLK_UP},         {kKeyRight, SDLK_RIGHT},         {kKeyDown, SDLK_DOWN},
};

// Keeps freed memory in the process: the GL driver allocates and frees
// large blocks every frame, and returning them to the system each time
// costs page faults on every frame.
void KeepFreedMemory() {
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
}

// The window's OpenGL drawable, as the presenter sees it.
class SdlGlSurface : public GlSurface {
 public:
  explicit SdlGlSurface(SDL_Window* window) : window_(window) {}
  int DrawableWidth() const override {
    int width = 0;
    SDL_GL_GetDrawableSize(window_, &width, nullptr);
    return width;
  }
  int DrawableHeight() const override {
    int height = 0;
    SDL_GL_GetDrawableSize(window_, nullptr, &height);
    return height;
  }
  bool VsyncOffered() const override { return vsyncOffered_; }
  void SwapBuffers(bool vsync) override {
    const int interval = vsync && vsyncOffered_ ? 1 : 0;
    if (interval != swapInterval_) {
      SDL_GL_SetSwapInterval(interval);
      swapInterval_ = interval;
    }
    SDL_GL_SwapWindow(window_);
  }
  void SetVsyncOffered(bool offered) { vsyncOffered_ = offered; }

 private:
  SDL_Window* window_;
  bool vsyncOffered_ = false;
  int swapInterval_ = -2;  // unknown
};

}  // namespace

int VirtualKeyFor(int32_t sdlKeycode) {
  if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) return sdlKeycode - SDLK_a + kKeyA;
  if (sdlKeycode >= SDLK_0 && sdlKeycode <= SDLK_9) return sdlKeycode - SDLK_0 + kKey0;
  if (sdlKeycode >= SDLK_F1 && sdlKeycode <= SDLK_F12) return sdlKeycode - SDLK_F1 + kKeyF1;
  for (const KeyCodes& codes : kNamedKeyCodes) {
    if (codes.sdl == sdlKeycode) return codes.key;
  }
  return -1;
}

struct X11Backend::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  SDL_Cursor* arrow = nullptr;
  std::string driver;
  std::unique_ptr<SdlGlSurface> surface;
  std::unique_ptr<GlPresenter> presenter;  // needs the context
  std::unique_ptr<X11Screen> x11Screen;    // on an X11 window
  std::unique_ptr<ScreenCopies> frames;    // what it puts
  std::unique_ptr<X11Keyboard> keyboard;   // on an X11 window; else SDL's keys
  int connection = -1;                     // the X server's socket, on an X11 window

  ~Impl() {
    keyboard.reset();
    frames.reset();
    x11Screen.reset();
    if (context != nullptr) {
      presenter.reset();
      SDL_GL_DeleteContext(context);
    }
    if (window != nullptr) SDL_DestroyWindow(window);
    if (arrow != nullptr) SDL_FreeCursor(arrow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

std::unique_ptr<X11Backend> X11Backend::Open(const GraphicsMode& mode,
                                                     const BackendOptions& options,
                                                     BackendEvents& events, DisplayError& error) {
  KeepFreedMemory();
  // Signals are ours to handle: SDL would turn them into quit events, which
  // look like the close request that the programs ignore.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  InstallTerminationHandlers();
  // X11 only: Wayland is the native backend's (open_backend.cpp), and SDL's
  // own Wayland driver never runs, whatever SDL_VIDEODRIVER says.
  if (!options.offscreen && std::getenv("DISPLAY") == nullptr) {
    error = {DisplayErrorCode::kNoDisplay, "DISPLAY is not set and no Wayland compositor answers"};
    return nullptr;
  }
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, options.offscreen ? "offscreen" : "x11", SDL_HINT_OVERRIDE);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = {DisplayErrorCode::kDisplayUnreachable, SDL_GetError()};
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();  // from here on, closes the video subsystem
  impl->driver = SDL_GetCurrentVideoDriver();
  const std::string& driver = impl->driver;
  if (options.offscreen != (driver == "offscreen") || (driver != "x11" && driver != "offscreen")) {
    error = options.offscreen ? DisplayError{DisplayErrorCode::kOffscreenUnavailable, "got " + driver}
                              : DisplayError{DisplayErrorCode::kDisplayUnreachable, "no display is reachable"};
    return nullptr;
  }

  const bool fullScreen = mode.Kind() == DisplayKind::kFullScreen;
  // An X11 window takes its frames as images, with nothing rasterizing
  // them again; OpenGL only on the offscreen driver, the tests' reference.
  const bool gl = driver == "offscreen";
  if (gl) {
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  }
  // A window is shown once the window manager's hints are set: managers
  // read them when they take the window.
  Uint32 windowFlags = (gl ? SDL_WINDOW_OPENGL : 0) | (fullScreen ? 0 : SDL_WINDOW_HIDDEN);
  SDL_DisplayMode displayMode{};
  bool exactMode = false;
  int x = kWindowLeft, y = kWindowTop, width = mode.width, height = mode.height;
  if (fullScreen) {
    exactMode = ChooseDisplayMode(mode, displayMode);
    windowFlags |= exactMode ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Full screen covers the display from its corner; without the asked
    // mode, at the desktop's size (the picture is then scaled to fit).
    SDL_Rect bounds{0, 0, mode.width, mode.height};
    SDL_GetDisplayBounds(0, &bounds);
    x = bounds.x;
    y = bounds.y;
    if (!exactMode) {
      width = bounds.w;
      height = bounds.h;
      windowFlags |= SDL_WINDOW_BORDERLESS;
    }
  }
  impl->window = SDL_CreateWindow(kWindowTitle, x, y, width, height, windowFlags);
  if (impl->window == nullptr) {
    error = {DisplayErrorCode::kWindowFailed, SDL_GetError()};
    return nullptr;
  }
  if (exactMode && SDL_SetWindowDisplayMode(impl->window, &displayMode) != 0) {
    SDL_SetWindowFullscreen(impl->window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  if (gl) {
    impl->context = SDL_GL_CreateContext(impl->window);
    if (impl->context == nullptr) {
      error = {DisplayErrorCode::kGraphicsContextFailed, SDL_GetError()};
      return nullptr;
    }
  }
  if (!fullScreen) {
    x11::OfferOnlyCloseBox(impl->window);
    x11::KeepClientPosition(impl->window);
    SDL_ShowWindow(impl->window);
  }
  impl->arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  if (impl->arrow != nullptr) SDL_SetCursor(impl->arrow);
  SDL_ShowCursor(SDL_ENABLE);

  bool vsyncOffered = false;
  if (gl) {
    impl->surface = std::make_unique<SdlGlSurface>(impl->window);
    SdlGlSurface& surface = *impl->surface;
    surface.SetVsyncOffered(SDL_GL_SetSwapInterval(1) == 0);
    impl->presenter = std::make_unique<GlPresenter>(surface);
    // Both buffers start black.
    glClearColor(0, 0, 0, 1);
    for (int i = 0; i < 2; ++i) {
      glClear(GL_COLOR_BUFFER_BIT);
      surface.SwapBuffers(false);
    }
    vsyncOffered = surface.VsyncOffered();
  } else {
    int shownWidth = 0, shownHeight = 0;
    SDL_GetWindowSize(impl->window, &shownWidth, &shownHeight);
    impl->x11Screen = x11::CreateScreen(impl->window, shownWidth, shownHeight);
    if (impl->x11Screen == nullptr) {
      error = {DisplayErrorCode::kWindowFailed, "the display is not an X11 display"};
      return nullptr;
    }
    impl->frames = std::make_unique<ScreenCopies>(*impl->x11Screen, 3);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);  // the puts' completions
  }
  if (fullScreen) {
    int shownWidth = 0, shownHeight = 0;
    SDL_GetWindowSize(impl->window, &shownWidth, &shownHeight);
    SDL_WarpMouseInWindow(impl->window, shownWidth / 2, shownHeight / 2);
  }

  if (driver == "x11") x11::EndOnConnectionLoss(&events);
  impl->connection = x11::ConnectionFd(impl->window);
  impl->keyboard = X11Keyboard::Open(impl->window, events);
  const bool sdlKeys = impl->keyboard == nullptr;
  std::unique_ptr<X11Backend> backend(new X11Backend(mode, events, std::move(impl)));
  backend->vsyncOffered_ = vsyncOffered;
  if (sdlKeys) backend->ReportKeysHeldNow();
  backend->PumpEvents(kPollOnly);
  return backend;
}

X11Backend::X11Backend(const GraphicsMode& mode, BackendEvents& events, std::unique_ptr<Impl> impl)
    : mode_(mode), events_(events), impl_(std::move(impl)) {}

X11Backend::~X11Backend() {
  if (impl_->driver == "x11") x11::EndOnConnectionLoss(nullptr);
}

Screen& X11Backend::FrameScreen() {
  if (impl_->frames) return *impl_->frames;
  return *impl_->presenter;
}

void X11Backend::ForgetShownPicture() {
  if (impl_->frames) impl_->frames->Forget();
  if (impl_->presenter) impl_->presenter->ForgetShownPicture();
}

Nanos X11Backend::Now() { return SystemClock().Now(); }

std::string X11Backend::VideoDriver() const { return impl_->driver; }

GlSurface& X11Backend::Surface() { return *impl_->surface; }

std::vector<uint32_t> X11Backend::ReadScreen() {
  if (impl_->x11Screen) return impl_->x11Screen->ReadWindow();
  return impl_->presenter->ReadScreen();
}

int X11Backend::ScreenWidth() const {
  if (impl_->x11Screen) return impl_->x11Screen->Width();
  return impl_->surface->DrawableWidth();
}

bool X11Backend::SharedMemory() const { return impl_->x11Screen && impl_->x11Screen->SharedMemory(); }

void X11Backend::WaitUntilPresented() {
  if (impl_->x11Screen) impl_->x11Screen->Finish();
  if (impl_->presenter) glFinish();
}

void X11Backend::ReportKeysHeldNow() {
  std::vector<int> held;
  for (unsigned long keysym : x11::KeysymsDown(impl_->window)) {
    held.push_back(VirtualKeyForKeysym(static_cast<uint32_t>(keysym)));
  }
  int count = 0;
  const Uint8* down = SDL_GetKeyboardState(&count);
  for (int scancode = 0; scancode < count; ++scancode) {
    if (down[scancode] != 0) {
      held.push_back(VirtualKeyFor(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode))));
    }
  }
  events_.FocusGained(held);
}

void X11Backend::SetDisplayLost(bool lost) {
  if (lost == displayLost_) return;
  displayLost_ = lost;
  if (!lost) ForgetShownPicture();
  events_.DisplayLost(lost);
}

void X11Backend::Handle(const SDL_Event& event) {
  X11Keyboard* const x11Keyboard = impl_->keyboard.get();
  switch (event.type) {
    case SDL_SYSWMEVENT:
      if (impl_->x11Screen && event.syswm.msg->subsystem == SDL_SYSWM_X11 &&
          impl_->x11Screen->Handle(event.syswm.msg->msg.x11.event)) {
        break;
      }
      if (x11Keyboard != nullptr) x11Keyboard->Handle(*event.syswm.msg);
      break;
    case SDL_KEYDOWN:
      if (x11Keyboard == nullptr) events_.KeyPressed(VirtualKeyFor(event.key.keysym.sym), event.key.repeat != 0);
      break;
    case SDL_KEYUP:
      if (x11Keyboard == nullptr) events_.KeyReleased(VirtualKeyFor(event.key.keysym.sym));
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
          if (x11Keyboard == nullptr) events_.FocusLost();
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          if (x11Keyboard != nullptr) break;
          // SDL reports keys found down at focus-in as fresh presses (they
          // follow this event); for the program no press happened. (The
          // X11 keyboard has the exact moment and keys from the server.)
          ReportKeysHeldNow();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          ForgetShownPicture();
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          if (impl_->x11Screen) impl_->x11Screen->Resize(event.window.data1, event.window.data2);
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          // A full-screen display is lost when a task switch minimises it.
          if (mode_.Kind() == DisplayKind::kFullScreen) SetDisplayLost(true);
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
          if (mode_.Kind() == DisplayKind::kFullScreen) SetDisplayLost(false);
          break;
        default:
          break;
      }
      break;
    default:
      // The close request (SDL_QUIT, SDL_WINDOWEVENT_CLOSE) is ignored on purpose.
      break;
  }
}

void X11Backend::CheckConnection() {
  if (const int code = TerminationExitCode(); code != 0) events_.TerminationRequested(code);
  // Xlib ends the process itself when the X server goes: see
  // x11::EndOnConnectionLoss.
}

void X11Backend::PumpEvents(Nanos deadline) {
  const auto takePending = [&] {
    // One look at the connection, then every event it brought: each
    // SDL_PollEvent would look again.
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Handle(event);
    CheckConnection();
  };
  takePending();
  if (deadline == kPollOnly) return;
  while (!events_.EndRequested()) {
    const Nanos left = deadline - Now();
    if (left <= 0) break;
    if (impl_->connection >= 0) {
      // Asleep until the server sends something or the deadline, to the
      // nanosecond: one wake where SDL's wait, in whole milliseconds, would
      // need a second sleep to reach the deadline itself. Every event Xlib
      // had read is taken above, so none waits unseen in its queue. A
      // signal cuts the wait short.
      pollfd connection{impl_->connection, POLLIN, 0};
      const timespec timeout{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
      ppoll(&connection, 1, &timeout, nullptr);
    } else {
      WaitWithoutConnection(deadline);
    }
    takePending();
  }
}

// SDL waits for events in whole milliseconds and may wake a little late:
// events are waited for until shortly before the deadline, and the rest is
// slept to the deadline itself (the monotonic clock the core reads).
void X11Backend::WaitWithoutConnection(Nanos deadline) {
  constexpr Nanos kFinalSleep = 2 * kNanosPerMilli;
  const Nanos left = deadline - Now();
  if (left > kFinalSleep) {
    const int ms = std::max<int>(1, static_cast<int>((left - kFinalSleep) / kNanosPerMilli));
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, ms)) Handle(event);
  } else if (left > 0) {
    const timespec at{static_cast<time_t>(deadline / 1'000'000'000), static_cast<long>(deadline % 1'000'000'000)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);  // a signal cuts it short
  }
}

}  // namespace platform
