/*
 * Opens an SDL window or full-screen display with an OpenGL context and shows CPU-rendered
 * pictures in it. Show uploads the changed part of a picture into one texture, DrawPicture draws
 * that texture into the back buffer, and a swap, a partial copy or a flush finishes the present.
 * Flags in Impl record which of texture, back buffer and window are up to date, so each step can
 * do the least work. SDL events pass through Handle, which feeds the key state and clears or sets
 * those flags. Signal handlers only store a number, which waits and callers poll.
 */
#include "window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <GL/glx.h>
#include <csignal>

#define GL_GLEXT_PROTOTYPES
#include <SDL2/SDL_opengl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr const char* kWindowTitle = "Demo";
constexpr int kWindowX = 32;
constexpr int kWindowY = 32;

// Written by the signal handler and read by ordinary code, hence the volatile sig_atomic_t type.
// It is not set back to 0 here, and a later signal overwrites an earlier one.
volatile std::sig_atomic_t terminationSignal = 0;

// Storing the number is all that happens in signal context; the shutdown work is left to code that
// polls TerminationSignal.
void OnTerminationSignal(int signal) { terminationSignal = signal; }

void InstallSignalHandlers() {
  // The empty braces zero sa_flags, so SA_RESTART is off and the handler stays installed after its
  // first signal.
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

// The keys the programs can name, by virtual-key code.
struct KeyName {
  int virtualKey;
  SDL_Keycode sdl;
  KeySym x11;
};

// Searched from either column, by SDL key code or by X11 keysym, to get the virtual key. Left and
// right modifiers have separate rows with the same code, so either Shift gives 16. Letters, digits
// and F1 to F12 are left out because both lookups compute them from their ranges.
constexpr KeyName kNamedKeys[] = {
    {8, SDLK_BACKSPACE, XK_BackSpace}, {9, SDLK_TAB, XK_Tab},      {13, SDLK_RETURN, XK_Return},
    {16, SDLK_LSHIFT, XK_Shift_L},     {16, SDLK_RSHIFT, XK_Shift_R}, {17, SDLK_LCTRL, XK_Control_L},
    {17, SDLK_RCTRL, XK_Control_R},    {18, SDLK_LALT, XK_Alt_L},   {18, SDLK_RALT, XK_Alt_R},
    {27, SDLK_ESCAPE, XK_Escape},      {32, SDLK_SPACE, XK_space},  {37, SDLK_LEFT, XK_Left},
    {38, SDLK_UP, XK_Up},              {39, SDLK_RIGHT, XK_Right},  {40, SDLK_DOWN, XK_Down},
};

// Letters, digits and function keys form consecutive keysym runs, so an offset is enough: XK_c is
// 2 past XK_a and gives 'A' + 2 = 67, and XK_F5 gives 112 + 4 = 116. Both letter cases give the
// capital's code. Other keysyms go through the table, and -1 means there is no code.
int VirtualKeyForKeysym(KeySym keysym) {
  if (keysym >= XK_a && keysym <= XK_z) return static_cast<int>(keysym - XK_a) + 'A';
  if (keysym >= XK_A && keysym <= XK_Z) return static_cast<int>(keysym - XK_A) + 'A';
  if (keysym >= XK_0 && keysym <= XK_9) return static_cast<int>(keysym - XK_0) + '0';
  if (keysym >= XK_F1 && keysym <= XK_F12) return static_cast<int>(keysym - XK_F1) + 112;
  for (const KeyName& key : kNamedKeys) {
    if (key.x11 == keysym) return key.virtualKey;
  }
  return -1;
}

// The X server's own record of which keys are down (SDL learns of a held key
// only when it is pressed again).
std::vector<int> VirtualKeysDownOnX11(SDL_Window* window) {
  std::vector<int> down;
  SDL_SysWMinfo info;
  // SDL reads the version field to learn which structure layout the caller was built with, so it
  // must be filled in before the query.
  SDL_VERSION(&info.version);
  // On Wayland or the offscreen driver there is no X keymap to ask for, and the list stays empty.
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return down;
  char keymap[32];
  XQueryKeymap(info.info.x11.display, keymap);
  // The keymap holds one bit for each of 256 keycodes, and X keycodes start at 8. Keycode 38, for
  // example, is bit 6 of byte 4.
  for (int keycode = 8; keycode < 256; ++keycode) {
    if ((keymap[keycode / 8] & (1 << (keycode % 8))) == 0) continue;
    // Group 0, level 0 is the key's unshifted symbol, so the result does not depend on a Shift
    // that is held at the same time.
    const KeySym keysym =
        XkbKeycodeToKeysym(info.info.x11.display, static_cast<KeyCode>(keycode), 0, 0);
    const int virtualKey = VirtualKeyForKeysym(keysym);
    // Keys without a code are dropped. With both Shift keys held, 16 is added twice.
    if (virtualKey >= 0) down.push_back(virtualKey);
  }
  return down;
}

// A window title bar with only the close box: window-manager hints that
// allow moving and closing, and decorate with border, title and menu.
void OfferOnlyCloseBox(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  // Xlib takes format-32 property data as an array of long, whatever the size of long, so the
  // fields must stay long-sized, and the 5 passed below is their number. The first value, 1 | 2,
  // marks the functions and decorations fields as the ones in use.
  struct {
    unsigned long flags, functions, decorations;
    long inputMode;
    unsigned long status;
  } hints{1 | 2, 4 | 32, 2 | 8 | 16, 0, 0};  // functions: move, close; decor: border, title, menu
  Display* display = info.info.x11.display;
  const Atom property = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, info.info.x11.window, property, property, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&hints), 5);
  // Xlib buffers requests, so the flush sends the hint now instead of with some later call.
  XFlush(display);
}

// Counts the bytes a pixel occupies, not its colour bits: a format with 24 colour bits stored in 4
// bytes counts as 32.
int BitsPerPixel(Uint32 format) { return SDL_BYTESPERPIXEL(format) * 8; }

// The full-screen mode for the request: the asked size at 32, else 24, else
// 16 bits per pixel, at the offered refresh rate nearest the asked one (the
// first offered wins a tie). False when the size is not offered at all.
bool ChooseDisplayMode(const GraphicsMode& wanted, SDL_DisplayMode& chosen) {
  // A failed query gives a negative count; the loops then find nothing and the result is false.
  const int count = SDL_GetNumDisplayModes(0);
  for (int depth : {32, 24, 16}) {
    bool found = false;
    for (int i = 0; i < count; ++i) {
      SDL_DisplayMode mode;
      if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
      if (mode.w != wanted.width || mode.h != wanted.height || BitsPerPixel(mode.format) != depth) {
        continue;
      }
      // The strict comparison keeps the earlier mode on a tie: with 60 wanted and 59, 75 and 61
      // offered, 59 stays chosen. `chosen` is compared only once found is true, so its incoming
      // value does not matter.
      if (!found || std::abs(mode.refresh_rate - wanted.hertz) <
                        std::abs(chosen.refresh_rate - wanted.hertz)) {
        chosen = mode;
        found = true;
      }
    }
    if (found) return true;
  }
  return false;
}

}  // namespace

// The SDL counterpart of VirtualKeyForKeysym, giving the same codes. SDL's letter key codes are
// the lower-case ones, so SDLK_c gives 67; F12 gives 112 + 11 = 123.
int VirtualKeyFor(int32_t sdlKeycode) {
  if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) return sdlKeycode - SDLK_a + 'A';
  if (sdlKeycode >= SDLK_0 && sdlKeycode <= SDLK_9) return sdlKeycode - SDLK_0 + '0';
  if (sdlKeycode >= SDLK_F1 && sdlKeycode <= SDLK_F12) return sdlKeycode - SDLK_F1 + 112;
  for (const KeyName& key : kNamedKeys) {
    if (key.sdl == sdlKeycode) return key.virtualKey;
  }
  return -1;
}

using CopySubBufferFunction = void (*)(Display*, GLXDrawable, int, int, int, int);

// Owns the SDL and GL objects and tracks how current each copy of the picture is. Open fills it
// step by step, so any handle may still be null when it is destroyed after a failure.
struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  SDL_Cursor* arrow = nullptr;
  GLuint texture = 0;  // the last picture shown
  int textureWidth = 0;
  int textureHeight = 0;
  // False after the texture is allocated anew, which makes the next Show upload the whole picture
  // instead of the changed part.
  bool textureHoldsPicture = false;

  // How a picture in the GL back buffer reaches the screen. Swapping leaves
  // the back buffer undefined, so every present must draw the whole
  // picture. Copying the back buffer to the window (GLX_MESA_copy_sub_buffer),
  // or drawing into a pbuffer (the offscreen driver's only buffer), keeps it:
  // a present then draws and copies just the part that changed.
  enum class Presenting { kSwap, kCopySubBuffer, kPbuffer } presenting = Presenting::kSwap;
  // Non-null exactly when presenting is kCopySubBuffer.
  CopySubBufferFunction copySubBuffer = nullptr;
  // Whether the back buffer still has the complete last picture. When false, a present must draw
  // everything, even if only a small part changed.
  bool backHoldsPicture = false;
  bool windowNeedsAll = true;  // after an exposure the window shows nothing of ours

  // The order matters: the texture can be deleted only while its context exists, the context goes
  // before its window, and the video subsystem goes last. It quits that subsystem unconditionally,
  // so an Impl may be created only after SDL_InitSubSystem has succeeded.
  ~Impl() {
    if (context != nullptr) {
      if (texture != 0) glDeleteTextures(1, &texture);
      SDL_GL_DeleteContext(context);
    }
    if (window != nullptr) SDL_DestroyWindow(window);
    if (arrow != nullptr) SDL_FreeCursor(arrow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

// The steps depend on their order: hints come before SDL starts, GL attributes before the window
// is created, and the context before any GL or GLX query. Once impl exists, an early return
// releases whatever has been opened so far.
std::unique_ptr<Window> Window::Open(const GraphicsMode& mode, const WindowOptions& options,
                                     std::string& error) {
  // Signals are ours to handle: SDL would turn them into quit events, which
  // look like the close request that the programs ignore.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  InstallSignalHandlers();
  const bool x11 = std::getenv("DISPLAY") != nullptr;
  const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
  if (!options.offscreen && !x11 && !wayland) {
    error = "cannot open the display: no display is available (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return nullptr;
  }
  // Only the display systems that are there are tried: a failed probe of an
  // absent one prints messages of its own.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, options.offscreen ? "offscreen" : (wayland ? nullptr : "x11"));
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot open the display: ") + SDL_GetError();
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();  // from here on, closes the video subsystem
  const std::string driver = SDL_GetCurrentVideoDriver();
  // SDL may settle on another driver than the one wanted, so the result is checked both ways:
  // offscreen must be in use exactly when it was asked for, and the dummy driver is refused in
  // either case.
  if (options.offscreen != (driver == "offscreen") || driver == "dummy") {
    error = options.offscreen ? "the offscreen video driver is not available (got " + driver + ")"
                              : "cannot open the display: no display is reachable";
    return nullptr;
  }

  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

  Uint32 windowFlags = SDL_WINDOW_OPENGL;
  SDL_DisplayMode displayMode{};
  bool exactMode = false;
  if (mode.depth != 0) {
    // The depth asked for only selects full screen here; ChooseDisplayMode tries its own order of
    // depths. Without a matching mode the desktop's mode is kept.
    exactMode = ChooseDisplayMode(mode, displayMode);
    windowFlags |= exactMode ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
  }
  int x = kWindowX, y = kWindowY, width = mode.width, height = mode.height;
  if (mode.depth != 0) {
    // Full screen covers the display from its corner; without the asked
    // mode, at the desktop's size (the picture is then scaled to fit).
    SDL_Rect bounds{0, 0, mode.width, mode.height};
    SDL_GetDisplayBounds(0, &bounds);
    x = bounds.x;
    y = bounds.y;
    // If 640x480 is asked for but not offered on a 1920x1080 desktop, the window becomes 1920x1080
    // and DrawPicture scales the picture by 2.25.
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
  // If SDL rejects the chosen mode, the window falls back to full screen at the desktop's mode
  // instead of failing.
  if (exactMode && SDL_SetWindowDisplayMode(impl->window, &displayMode) != 0) {
    SDL_SetWindowFullscreen(impl->window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  impl->context = SDL_GL_CreateContext(impl->window);
  if (impl->context == nullptr) {
    error = std::string("cannot create the OpenGL context: ") + SDL_GetError();
    return nullptr;
  }
  if (mode.depth == 0) OfferOnlyCloseBox(impl->window);
  if (driver == "offscreen") {
    // Each branch needs its own proof that the back buffer can be kept; otherwise presenting stays
    // at kSwap, which works everywhere. The GLX context test matters because SDL can also run on
    // X11 through EGL, where the GLX calls would have no current context.
    impl->presenting = Impl::Presenting::kPbuffer;
  } else if (driver == "x11" && glXGetCurrentContext() != nullptr) {
    Display* display = glXGetCurrentDisplay();
    const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    // The extension string is checked first because a GL loader may return a non-null address even
    // for a function the display does not support.
    if (extensions != nullptr && std::strstr(extensions, "GLX_MESA_copy_sub_buffer") != nullptr) {
      impl->copySubBuffer =
          reinterpret_cast<CopySubBufferFunction>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
    }
    if (impl->copySubBuffer != nullptr) impl->presenting = Impl::Presenting::kCopySubBuffer;
  }
  impl->arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  if (impl->arrow != nullptr) SDL_SetCursor(impl->arrow);
  SDL_ShowCursor(SDL_ENABLE);

  std::unique_ptr<Window> window(new Window(mode, std::move(impl)));
  // Asking for interval 1 is the test of whether vsync is available. This call bypasses
  // swapInterval_, which is still -2, so the SetSwapInterval call that follows really reaches SDL
  // and turns waiting off again.
  window->vsyncOffered_ = SDL_GL_SetSwapInterval(1) == 0;
  window->SetSwapInterval(false);
  // Both buffers start black.
  glClearColor(0, 0, 0, 1);
  for (int i = 0; i < 2; ++i) {
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window->impl_->window);
  }
  if (mode.depth != 0) {
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GetWindowSize(window->impl_->window, &drawableWidth, &drawableHeight);
    SDL_WarpMouseInWindow(window->impl_->window, drawableWidth / 2, drawableHeight / 2);
  }
  // Messages queued while opening are handled first, then the key state is reset, and only then
  // are the keys the X server reports as held marked to be ignored. A key held from before the
  // window opened, such as the Return that started the program, is thus not taken for fresh input.
  window->ProcessMessages();
  window->keys_.Reset();
  for (int key : VirtualKeysDownOnX11(window->impl_->window)) window->keys_.IgnoreUntilReleased(key);
  return window;
}

Window::Window(const GraphicsMode& mode, std::unique_ptr<Impl> impl)
    : mode_(mode), impl_(std::move(impl)) {}

// Defined here, where Impl is a complete type, because unique_ptr needs that to delete it.
Window::~Window() = default;

std::string Window::VideoDriver() const {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr ? driver : "";
}

int Window::TerminationSignal() { return terminationSignal; }

// The one place where SDL events change the window's state. Keys without a virtual-key code are
// dropped, and key repeats are passed on flagged as such.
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
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) keys_.FocusLost();
      // An exposure damages only the window, not the back buffer, so the next copying present
      // draws just the change but copies the whole picture.
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED) impl_->windowNeedsAll = true;
      if (mode_.depth != 0) {
        // A full-screen display is lost when a task switch minimises it.
        if (event.window.event == SDL_WINDOWEVENT_MINIMIZED ||
            event.window.event == SDL_WINDOWEVENT_HIDDEN) {
          displayLost_ = true;
        } else if (event.window.event == SDL_WINDOWEVENT_RESTORED ||
                   event.window.event == SDL_WINDOWEVENT_SHOWN) {
          // After a restore neither the window nor the back buffer is relied on. The texture still
          // is, so the next Show uploads only the change but draws everything.
          displayLost_ = false;
          impl_->windowNeedsAll = true;
          impl_->backHoldsPicture = false;
        }
      }
      break;
    default:
      // The close request (SDL_QUIT, SDL_WINDOWEVENT_CLOSE) is ignored on purpose.
      break;
  }
}

void Window::ProcessMessages() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) Handle(event);
}

// The time left is worked out anew after each event: with 50 ms asked and an event at 20 ms, it
// waits for 30 more. The unsigned subtraction stays right when the tick counter wraps. A recorded
// termination signal ends the loop, and with `ms` at 0 or below only the pending messages are
// handled.
void Window::WaitMessages(int32_t ms) {
  const Uint32 start = SDL_GetTicks();
  int32_t left = ms;
  while (left > 0 && terminationSignal == 0) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, left)) Handle(event);
    left = ms - static_cast<int32_t>(SDL_GetTicks() - start);
  }
  ProcessMessages();
}

int Window::KeyHit(int key) {
  // Key state changes only through Handle, so a program that loops on key tests alone would see no
  // change without this.
  ProcessMessages();
  return keys_.KeyHit(key);
}

bool Window::KeyDown(int key) {
  ProcessMessages();
  return keys_.KeyDown(key);
}

void Window::SetSwapInterval(bool vsync) {
  const int interval = vsync && vsyncOffered_ ? 1 : 0;
  // Skips the SDL call when nothing changes, as this runs on every swap. The initial -2 matches
  // neither 0 nor 1, so the first call always goes through.
  if (interval == swapInterval_) return;
  SDL_GL_SetSwapInterval(interval);
  swapInterval_ = interval;
}

void Window::Swap(bool vsync) {
  SetSwapInterval(vsync);
  SDL_GL_SwapWindow(impl_->window);
}

// Needs the texture that Show allocates, since its width and height are used as divisors. It sets
// the GL state it depends on each time, because renderers may also draw with GL directly.
void Window::DrawPicture(const Rect& area) {
  int drawableWidth = 0, drawableHeight = 0;
  SDL_GL_GetDrawableSize(impl_->window, &drawableWidth, &drawableHeight);
  glViewport(0, 0, drawableWidth, drawableHeight);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One unit is one drawable pixel, with y growing downwards from the top-left corner, so picture
  // coordinates can be used as they are and texture row 0 lands at the top.
  glOrtho(0, drawableWidth, drawableHeight, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const int width = impl_->textureWidth;
  const int height = impl_->textureHeight;
  const bool oneToOne = drawableWidth == width && drawableHeight == height;
  // On a drawable of another size the picture is scaled to fit, its aspect
  // ratio kept, and centred on black; `area` is then the whole picture.
  const double scale = oneToOne ? 1.0
                                : std::min(static_cast<double>(drawableWidth) / width,
                                           static_cast<double>(drawableHeight) / height);
  const double left = oneToOne ? 0.0 : (drawableWidth - width * scale) / 2;
  const double top = oneToOne ? 0.0 : (drawableHeight - height * scale) / 2;
  if (!oneToOne) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, impl_->texture);
  // At equal size nearest filtering copies texels exactly; scaling needs the linear blend. The
  // minifying filter must be set in any case, as GL's default expects mipmaps and this texture has
  // only level 0.
  const GLint filter = oneToOne ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // Texture coordinates are fractions of the picture: a left edge of 200 in a width of 800 gives
  // 0.25. The same area scaled and offset gives the corners on the drawable.
  const double u0 = static_cast<double>(area.left) / width, u1 = static_cast<double>(area.right) / width;
  const double v0 = static_cast<double>(area.top) / height, v1 = static_cast<double>(area.bottom) / height;
  const double x0 = left + area.left * scale, x1 = left + area.right * scale;
  const double y0 = top + area.top * scale, y1 = top + area.bottom * scale;
  glBegin(GL_TRIANGLE_STRIP);
  glTexCoord2d(u0, v0);
  glVertex2d(x0, y0);
  glTexCoord2d(u1, v0);
  glVertex2d(x1, y0);
  glTexCoord2d(u0, v1);
  glVertex2d(x0, y1);
  glTexCoord2d(u1, v1);
  glVertex2d(x1, y1);
  glEnd();
  glDisable(GL_TEXTURE_2D);
}

// `rgba` is the full picture, width * height pixels, even when `changed` is small. The work runs
// in two stages, texture then screen, and each widens its area to the whole picture when its
// target does not hold the last one.
void Window::Show(const uint32_t* rgba, int width, int height, const Rect& changed, bool vsync) {
  Impl& impl = *impl_;
  const Rect whole{0, 0, width, height};
  if (impl.texture == 0 || impl.textureWidth != width || impl.textureHeight != height) {
    if (impl.texture == 0) glGenTextures(1, &impl.texture);
    glBindTexture(GL_TEXTURE_2D, impl.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    impl.textureWidth = width;
    impl.textureHeight = height;
    impl.textureHoldsPicture = false;
    impl.backHoldsPicture = false;
  }
  Rect area = impl.textureHoldsPicture ? changed : whole;
  // Clipping keeps the upload inside both the texture and the caller's pixels. An area left empty
  // skips the upload but not the present, which may still have an exposed window to fill.
  area.left = std::max(area.left, 0);
  area.top = std::max(area.top, 0);
  area.right = std::min(area.right, width);
  area.bottom = std::min(area.bottom, height);
  if (!area.Empty()) {
    // RGBA bytes are the texture's own layout: the upload is a plain copy.
    glBindTexture(GL_TEXTURE_2D, impl.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // `rgba` points at the picture's first pixel, so row length and skips locate the area inside
    // it: with a width of 800, left 100 and top 50, reading starts at pixel 50 * 800 + 100 =
    // 40100.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, area.left);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, area.top);
    glTexSubImage2D(GL_TEXTURE_2D, 0, area.left, area.top, area.right - area.left,
                    area.bottom - area.top, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // Unpack settings are global to the context, so they go back to their defaults lest they shift
    // someone else's upload.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  }
  impl.textureHoldsPicture = true;

  int drawableWidth = 0, drawableHeight = 0;
  SDL_GL_GetDrawableSize(impl.window, &drawableWidth, &drawableHeight);
  const bool oneToOne = drawableWidth == width && drawableHeight == height;
  const bool waitForBlank = vsync && vsyncOffered_;
  // Partial presents need a drawable of the picture's own size, because scaling clears and redraws
  // everything. Waiting for the blank also takes this path, since the swap interval governs swaps
  // and not copies.
  if (impl.presenting == Impl::Presenting::kSwap || !oneToOne || waitForBlank) {
    DrawPicture(whole);
    Swap(vsync);
    impl.backHoldsPicture = false;
    return;
  }
  if (!impl.backHoldsPicture) area = whole;
  if (!area.Empty()) DrawPicture(area);
  impl.backHoldsPicture = true;
  if (impl.presenting == Impl::Presenting::kCopySubBuffer) {
    // `area` is what was just drawn, while `shown` is what the window lacks. After an exposure the
    // two differ, and the rest of the picture comes from what the back buffer kept.
    const Rect shown = impl.windowNeedsAll ? whole : area;
    impl.windowNeedsAll = false;
    if (!shown.Empty()) {
      // GLX counts rows from the bottom.
      impl.copySubBuffer(glXGetCurrentDisplay(), glXGetCurrentDrawable(), shown.left,
                         height - shown.bottom, shown.right - shown.left, shown.bottom - shown.top);
    }
  } else {
    // A pbuffer has no window to copy to, so it is enough to send the drawing commands on their
    // way.
    glFlush();
  }
}

std::vector<uint32_t> Window::ReadScreen() {
  // A swap leaves the back buffer undefined, so the picture is drawn again from the texture,
  // without presenting it. Before the first Show there is no texture, and the buffer is read as it
  // stands.
  if (!impl_->backHoldsPicture && impl_->texture != 0) DrawPicture(Rect{0, 0, impl_->textureWidth, impl_->textureHeight});
  return ReadGlBackBuffer();
}

void Window::Finish() { glFinish(); }

std::vector<uint32_t> Window::ReadGlBackBuffer() {
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(impl_->window, &width, &height);
  // The size is the drawable's, which differs from the picture's when that is scaled. Widening
  // before the multiplication keeps the product from overflowing int.
  std::vector<uint32_t> bottomUp(static_cast<std::size_t>(width) * height);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadBuffer(GL_BACK);
  // BGRA with the reversed packed type puts blue in the lowest byte of each uint32_t, giving
  // 0xAARRGGBB whatever the machine's byte order.
  glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bottomUp.data());
  std::vector<uint32_t> pixels(bottomUp.size());
  // GL returns the bottom row first, so rows are copied in reverse: for a height of 600, output
  // row 0 comes from row 599.
  for (int y = 0; y < height; ++y) {
    std::copy_n(bottomUp.data() + static_cast<std::size_t>(height - 1 - y) * width, width,
                pixels.data() + static_cast<std::size_t>(y) * width);
  }
  // Alpha read from the framebuffer need not be 255, so it is forced to keep pixels comparable by
  // their colour alone.
  for (uint32_t& pixel : pixels) pixel |= 0xFF000000u;
  return pixels;
}


}  // namespace platform
