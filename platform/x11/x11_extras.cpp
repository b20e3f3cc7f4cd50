/*
 * Reaches past SDL to Xlib for an SDL window: window manager hints, the pressed keys, the
 * connection's descriptor and the screen object. The functions that take a window ask X11Info
 * first and give up quietly when it says no. Connection loss works apart from any window:
 * EndOnConnectionLoss stores a pointer for the whole process, which the handler reads when Xlib
 * calls it.
 */
#include "x11/x11_extras.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace platform::x11 {

namespace {

// SDL checks the version to know the struct's layout, so it is set before the call. info.x11 may
// be read only after this returned true.
bool X11Info(SDL_Window* window, SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}

BackendEvents* connectionLossEvents = nullptr;

int OnConnectionLost(Display*) {
  if (connectionLossEvents == nullptr) std::_Exit(1);
  connectionLossEvents->DisplayGoneAtOnce({DisplayErrorCode::kDisplayLost, "the X server closed the connection"});
}

}  // namespace

void OfferOnlyCloseBox(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!X11Info(window, info)) return;
  struct {
    unsigned long flags, functions, decorations;
    long inputMode;
    unsigned long status;
  } hints{1 | 2, 4 | 32, 2 | 8 | 16, 0, 0};  // functions: move, close; decor: border, title, menu
  Display* display = info.info.x11.display;
  const Atom property = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  // Format 32 takes an array of longs, also where a long has 64 bits, so the count is 5 fields,
  // not bytes.
  XChangeProperty(display, info.info.x11.window, property, property, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&hints), 5);
  XFlush(display);
}

void KeepClientPosition(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!X11Info(window, info)) return;
  Display* display = info.info.x11.display;
  XSizeHints* hints = XAllocSizeHints();
  if (hints == nullptr) return;
  long supplied = 0;
  // Read before writing, since XSetWMNormalHints replaces the whole property.
  XGetWMNormalHints(display, info.info.x11.window, hints, &supplied);  // SDL's size limits stay
  hints->flags |= PWinGravity;
  hints->win_gravity = StaticGravity;
  XSetWMNormalHints(display, info.info.x11.window, hints);
  XFree(hints);
  XFlush(display);
}

void EndOnConnectionLoss(BackendEvents* events) {
  // Kept, not owned: `events` must live until this is called again with another pointer or null.
  connectionLossEvents = events;
  XSetIOErrorHandler(events != nullptr ? OnConnectionLost : nullptr);
}

std::vector<unsigned long> KeysymsDown(SDL_Window* window) {
  std::vector<unsigned long> down;
  SDL_SysWMinfo info;
  if (!X11Info(window, info)) return down;
  char keymap[32];
  XQueryKeymap(info.info.x11.display, keymap);
  for (int keycode = 8; keycode < 256; ++keycode) {
    // One bit a key code: 38 is bit 6 of byte 4.
    if ((keymap[keycode / 8] & (1 << (keycode % 8))) == 0) continue;
    down.push_back(XkbKeycodeToKeysym(info.info.x11.display, static_cast<KeyCode>(keycode), 0, 0));
  }
  return down;
}

int ConnectionFd(SDL_Window* window) {
  SDL_SysWMinfo info;
  return X11Info(window, info) ? ConnectionNumber(info.info.x11.display) : -1;
}

std::unique_ptr<X11Screen> CreateScreen(SDL_Window* window, int width, int height) {
  SDL_SysWMinfo info;
  if (!X11Info(window, info)) return nullptr;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0) return nullptr;
  PixelFormat format;
  if (!X11Screen::FormatFor(info.info.x11.display, attributes.visual, attributes.depth, format)) return nullptr;
  return std::make_unique<X11Screen>(info.info.x11.display, info.info.x11.window, attributes.visual,
                                     attributes.depth, format, width, height);
}

}  // namespace platform::x11
