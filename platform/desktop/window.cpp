#include "window.h"

#include <SDL2/SDL.h>
#define GL_GLEXT_PROTOTYPES
#include <SDL2/SDL_opengl.h>

#include <cstdlib>

#include "display_mode.h"
#include "gl_presenter.h"
#include "signals.h"
#include "wayland_extras.h"
#include "x11_extras.h"

namespace platform {

namespace {

constexpr const char* kWindowTitle = "Demo";
constexpr int kWindowX = 32;
constexpr int kWindowY = 32;

// The keys the programs can name beyond letters, digits and F1..F12.
struct KeyName {
  int virtualKey;
  SDL_Keycode sdl;
};

constexpr KeyName kNamedKeys[] = {
    {8, SDLK_BACKSPACE}, {9, SDLK_TAB},    {13, SDLK_RETURN}, {16, SDLK_LSHIFT},
    {16, SDLK_RSHIFT},   {17, SDLK_LCTRL}, {17, SDLK_RCTRL},  {18, SDLK_LALT},
    {18, SDLK_RALT},     {27, SDLK_ESCAPE}, {32, SDLK_SPACE}, {37, SDLK_LEFT},
    {38, SDLK_UP},       {39, SDLK_RIGHT}, {40, SDLK_DOWN},
};

}  // namespace

int VirtualKeyFor(int32_t sdlKeycode) {
  if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) return sdlKeycode - SDLK_a + 'A';
  if (sdlKeycode >= SDLK_0 && sdlKeycode <= SDLK_9) return sdlKeycode - SDLK_0 + '0';
  if (sdlKeycode >= SDLK_F1 && sdlKeycode <= SDLK_F12) return sdlKeycode - SDLK_F1 + 112;
  for (const KeyName& key : kNamedKeys) {
    if (key.sdl == sdlKeycode) return key.virtualKey;
  }
  return -1;
}

struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  SDL_Cursor* arrow = nullptr;
  std::unique_ptr<GlPresenter> presenter;  // needs the context

  ~Impl() {
    if (context != nullptr) {
      presenter.reset();
      SDL_GL_DeleteContext(context);
    }
    if (window != nullptr) SDL_DestroyWindow(window);
    if (arrow != nullptr) SDL_FreeCursor(arrow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

std::unique_ptr<Window> Window::Open(const GraphicsMode& mode, const WindowOptions& options,
                                     std::string& error) {
  // Signals are ours to handle: SDL would turn them into quit events, which
  // look like the close request that the programs ignore.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  InstallTerminationHandlers();
  const bool x11 = std::getenv("DISPLAY") != nullptr;
  const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
  if (!options.offscreen && !x11 && !wayland) {
    error = "cannot open the display: no display is available (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return nullptr;
  }
  // Only the display systems that are there are tried (a failed probe of an
  // absent one prints messages of its own); where a desktop offers both,
  // Wayland first, X11 (XWayland) if that fails. SDL_VIDEODRIVER in the
  // environment still chooses: a hint set here does not override it.
  const char* drivers = options.offscreen ? "offscreen"
                        : wayland && x11  ? "wayland,x11"
                        : wayland         ? "wayland"
                                          : "x11";
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot open the display: ") + SDL_GetError();
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();  // from here on, closes the video subsystem
  const std::string driver = SDL_GetCurrentVideoDriver();
  if (options.offscreen != (driver == "offscreen") || driver == "dummy") {
    error = options.offscreen ? "the offscreen video driver is not available (got " + driver + ")"
                              : "cannot open the display: no display is reachable";
    return nullptr;
  }

  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

  const bool fullScreen = mode.Kind() == DisplayKind::kFullScreen;
  // A window is shown once the window manager's hints are set: managers
  // read them when they take the window.
  Uint32 windowFlags = SDL_WINDOW_OPENGL | (fullScreen ? 0 : SDL_WINDOW_HIDDEN);
  SDL_DisplayMode displayMode{};
  bool exactMode = false;
  int x = kWindowX, y = kWindowY, width = mode.width, height = mode.height;
  if (fullScreen) {
    // A Wayland client cannot switch the display's mode: it gets the
    // desktop's, and the picture is scaled to it.
    exactMode = driver != "wayland" && ChooseDisplayMode(mode, displayMode);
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
    error = std::string("cannot create the window: ") + SDL_GetError();
    return nullptr;
  }
  if (exactMode && SDL_SetWindowDisplayMode(impl->window, &displayMode) != 0) {
    SDL_SetWindowFullscreen(impl->window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  impl->context = SDL_GL_CreateContext(impl->window);
  if (impl->context == nullptr) {
    error = std::string("cannot create the OpenGL context: ") + SDL_GetError();
    return nullptr;
  }
  if (!fullScreen) {
    x11::OfferOnlyCloseBox(impl->window);
    x11::KeepClientPosition(impl->window);
    SDL_ShowWindow(impl->window);
  }
  impl->arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  if (impl->arrow != nullptr) SDL_SetCursor(impl->arrow);
  SDL_ShowCursor(SDL_ENABLE);

  std::unique_ptr<Window> window(new Window(mode, std::move(impl)));
  Impl& opened = *window->impl_;
  GlPresenter::SubBufferCopy copy = driver == "x11" ? x11::SubBufferCopy() : nullptr;
  GlPresenter::DamageSwap damageSwap = driver == "wayland" ? wayland::DamageSwap() : GlPresenter::DamageSwap{};
  const auto method = driver == "offscreen" ? GlPresenter::Method::kKeptBackBuffer
                      : copy                ? GlPresenter::Method::kCopySubBuffer
                      : damageSwap.swap     ? GlPresenter::Method::kSwapWithDamage
                                            : GlPresenter::Method::kSwap;
  opened.presenter =
      std::make_unique<GlPresenter>(*window, method, std::move(copy), std::move(damageSwap));
  window->vsyncOffered_ = SDL_GL_SetSwapInterval(1) == 0;
  // Both buffers start black.
  glClearColor(0, 0, 0, 1);
  for (int i = 0; i < 2; ++i) {
    glClear(GL_COLOR_BUFFER_BIT);
    window->SwapBuffers(false);
  }
  if (fullScreen) {
    int shownWidth = 0, shownHeight = 0;
    SDL_GetWindowSize(opened.window, &shownWidth, &shownHeight);
    SDL_WarpMouseInWindow(opened.window, shownWidth / 2, shownHeight / 2);
  }
  window->keys_.Reset();
  window->IgnoreKeysHeldNow();
  window->PumpEvents();
  return window;
}

Window::Window(const GraphicsMode& mode, std::unique_ptr<Impl> impl)
    : mode_(mode), impl_(std::move(impl)) {}

Window::~Window() = default;

std::string Window::VideoDriver() const {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr ? driver : "";
}

void Window::IgnoreKeysHeldNow() {
  for (SDL_Keycode held : x11::KeysDown(impl_->window)) {
    const int key = VirtualKeyFor(held);
    if (key >= 0) keys_.IgnoreUntilReleased(key);
  }
  int count = 0;
  const Uint8* down = SDL_GetKeyboardState(&count);
  for (int scancode = 0; scancode < count; ++scancode) {
    if (down[scancode] == 0) continue;
    const int key = VirtualKeyFor(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode)));
    if (key >= 0) keys_.IgnoreUntilReleased(key);
  }
}

void Window::SetDisplayLost(bool lost) {
  if (lost == displayLost_) return;
  displayLost_ = lost;
  if (!lost) impl_->presenter->ForgetShownPicture();
  if (displayListener_ != nullptr) displayListener_->DisplayLost(lost);
}

void Window::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN: {
      const int key = VirtualKeyFor(event.key.keysym.sym);
      if (key >= 0) keys_.Press(key, event.key.repeat != 0);
      break;
    }
    case SDL_KEYUP: {
      const int key = VirtualKeyFor(event.key.keysym.sym);
      if (key >= 0) keys_.Release(key);
      break;
    }
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
          keys_.FocusLost();
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          // SDL reports keys found down at focus-in as fresh presses (they
          // follow this event); for the program no press happened.
          IgnoreKeysHeldNow();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          impl_->presenter->ForgetShownPicture();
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

void Window::PumpEvents(int32_t waitMs) {
  SDL_Event event;
  const Uint32 start = SDL_GetTicks();
  int32_t left = waitMs;
  while (left > 0 && TerminationSignal() == 0) {
    if (SDL_WaitEventTimeout(&event, left)) Handle(event);
    left = waitMs - static_cast<int32_t>(SDL_GetTicks() - start);
  }
  while (SDL_PollEvent(&event)) Handle(event);
}

int Window::KeyHit(int key) {
  PumpEvents();
  return keys_.KeyHit(key);
}

bool Window::KeyDown(int key) {
  PumpEvents();
  return keys_.KeyDown(key);
}

int Window::DrawableWidth() const {
  int width = 0;
  SDL_GL_GetDrawableSize(impl_->window, &width, nullptr);
  return width;
}

int Window::DrawableHeight() const {
  int height = 0;
  SDL_GL_GetDrawableSize(impl_->window, nullptr, &height);
  return height;
}

void Window::SwapBuffers(bool vsync) {
  const int interval = vsync && vsyncOffered_ ? 1 : 0;
  if (interval != swapInterval_) {
    SDL_GL_SetSwapInterval(interval);
    swapInterval_ = interval;
  }
  SDL_GL_SwapWindow(impl_->window);
}

void Window::Show(const uint32_t* rgba, int width, int height, const Rect& changed, bool vsync) {
  impl_->presenter->Show(rgba, width, height, changed, vsync);
}

std::vector<uint32_t> Window::ReadScreen() { return impl_->presenter->ReadScreen(); }

void Window::Finish() { glFinish(); }

}  // namespace platform
