/*
 * Reaches past SDL to the X server and GLX for window-manager hints, the keys held down and
 * partial presents. The functions that take a window fetch its display and handle through X11Info,
 * and do nothing or return an empty list when SDL is not running on X11. SubBufferCopy takes no
 * window: it relies on the GLX context current at the time of the call.
 */
#include "x11_extras.h"

#include <GL/glx.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstring>

namespace platform::x11 {

namespace {

bool X11Info(SDL_Window* window, SDL_SysWMinfo& info) {
  // SDL reads this version to know which struct layout the caller was built with, so it must be
  // filled in before the query.
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}

// Keysyms whose SDL key code is not the keysym itself (as it is for the
// lower-case letters, the digits and the space).
struct KeysymKey {
  KeySym keysym;
  SDL_Keycode sdl;
};
constexpr KeysymKey kKeysymKeys[] = {
    {XK_BackSpace, SDLK_BACKSPACE}, {XK_Tab, SDLK_TAB},         {XK_Return, SDLK_RETURN},
    {XK_Shift_L, SDLK_LSHIFT},      {XK_Shift_R, SDLK_RSHIFT},  {XK_Control_L, SDLK_LCTRL},
    {XK_Control_R, SDLK_RCTRL},     {XK_Alt_L, SDLK_LALT},      {XK_Alt_R, SDLK_RALT},
    {XK_Escape, SDLK_ESCAPE},       {XK_Left, SDLK_LEFT},       {XK_Up, SDLK_UP},
    {XK_Right, SDLK_RIGHT},         {XK_Down, SDLK_DOWN},
};

// The ranges work by offset: XK_F3 is XK_F1 + 2 and gives SDLK_F1 + 2. Upper-case letters match
// nothing here, so callers must pass the unshifted keysym.
SDL_Keycode KeycodeForKeysym(KeySym keysym) {
  if ((keysym >= XK_a && keysym <= XK_z) || (keysym >= XK_0 && keysym <= XK_9) || keysym == XK_space) {
    return static_cast<SDL_Keycode>(keysym);
  }
  if (keysym >= XK_F1 && keysym <= XK_F12) return SDLK_F1 + static_cast<SDL_Keycode>(keysym - XK_F1);
  for (const KeysymKey& key : kKeysymKeys) {
    if (key.keysym == keysym) return key.sdl;
  }
  return SDLK_UNKNOWN;
}

using CopySubBufferFunction = void (*)(Display*, GLXDrawable, int, int, int, int);

}  // namespace

void OfferOnlyCloseBox(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!X11Info(window, info)) return;
  // Xlib takes format-32 property data as an array of longs, even where a long has 64 bits, so all
  // five fields must be long-sized. Flags 1 | 2 mark the functions and decorations fields as the
  // ones to be read.
  struct {
    unsigned long flags, functions, decorations;
    long inputMode;
    unsigned long status;
  } hints{1 | 2, 4 | 32, 2 | 8 | 16, 0, 0};  // functions: move, close; decor: border, title, menu
  Display* display = info.info.x11.display;
  const Atom property = XInternAtom(display, "_MOTIF_WM_HINTS", False);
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
  XGetWMNormalHints(display, info.info.x11.window, hints, &supplied);  // SDL's size limits stay
  hints->flags |= PWinGravity;
  // Static gravity makes the requested position that of the client area, not of the frame the
  // manager adds around it.
  hints->win_gravity = StaticGravity;
  XSetWMNormalHints(display, info.info.x11.window, hints);
  XFree(hints);
  XFlush(display);
}

std::vector<SDL_Keycode> KeysDown(SDL_Window* window) {
  std::vector<SDL_Keycode> down;
  SDL_SysWMinfo info;
  if (!X11Info(window, info)) return down;
  char keymap[32];
  XQueryKeymap(info.info.x11.display, keymap);
  // X keycodes start at 8. The keymap holds one bit for each: keycode 38 is bit 6 of byte 4.
  for (int keycode = 8; keycode < 256; ++keycode) {
    if ((keymap[keycode / 8] & (1 << (keycode % 8))) == 0) continue;
    // Level 0: the key as it is without modifiers (lower-case letters).
    const KeySym keysym = XkbKeycodeToKeysym(info.info.x11.display, static_cast<KeyCode>(keycode), 0, 0);
    const SDL_Keycode key = KeycodeForKeysym(keysym);
    if (key != SDLK_UNKNOWN) down.push_back(key);
  }
  return down;
}

GlPresenter::SubBufferCopy SubBufferCopy() {
  if (glXGetCurrentContext() == nullptr) return {};
  Display* display = glXGetCurrentDisplay();
  const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
  if (extensions == nullptr || std::strstr(extensions, "GLX_MESA_copy_sub_buffer") == nullptr) {
    return {};
  }
  // A non-null address alone does not prove support, which is why the extension string is checked
  // first.
  const auto copy =
      reinterpret_cast<CopySubBufferFunction>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
  if (copy == nullptr) return {};
  // Display and drawable are looked up at each call, so the context must be current then too. With
  // height 600, an area from top 100 to bottom 150 is copied from y 450, 50 rows high.
  return [copy](const Rect& area, int height) {
    // GLX counts rows from the bottom.
    copy(glXGetCurrentDisplay(), glXGetCurrentDrawable(), area.left, height - area.bottom,
         area.right - area.left, area.bottom - area.top);
  };
}

}  // namespace platform::x11
