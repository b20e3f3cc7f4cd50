// The keyboard of an X11 window in the core's terms, read from the X
// server's own events (SDL passes them on as SDL_SYSWMEVENT) in the order
// the server sent them. SDL's key and focus events fall short on X11 in
// two ways:
//  - SDL takes the focus a while (200 ms) after the server has given it:
//    the auto-repeat of a key held since before the focus came can arrive
//    in between and would count as a fresh press;
//  - SDL drops the release of a key it never saw pressed (one held since
//    before the focus came): the core would never learn that it went up,
//    and would not count the next press.
//
// The focus comes with a FocusIn event, and the keys down at that moment
// with the KeymapNotify the server sends right after it. The focus changes
// of a keyboard grab (a window manager's shortcut) and those between a
// window and its children or of the pointer are not the window's, as SDL
// has them too. The keyboard's auto-repeat is told apart by the server's
// detectable auto-repeat: a repeat is a second press with no release
// between (X11Keyboard::Open has the server send it so).
#pragma once

#include <bitset>
#include <functional>
#include <memory>
#include <span>

#include "core/backend.h"

struct SDL_Window;
struct SDL_SysWMmsg;
union _XEvent;

namespace platform {

class X11Keyboard {
 public:
  // The keysym of level 0 (lower-case letters) of an X key code.
  using KeysymOf = std::function<unsigned long(unsigned keycode)>;

  // The keyboard of SDL's X11 window `window`, the keys down now reported
  // as held when it opened. Null where the window is not an X11 window or
  // the server cannot tell auto-repeats from presses: SDL's own key events
  // are used there.
  static std::unique_ptr<X11Keyboard> Open(SDL_Window* window, BackendEvents& events);

  X11Keyboard(BackendEvents& events, KeysymOf keysymOf);

  // The keys down at the moment graphics opened, as XQueryKeymap gives them
  // (a bit a key code).
  void Opened(std::span<const char, 32> keymap);
  // An event SDL passed on; those that are not the keyboard's are ignored.
  void Handle(const SDL_SysWMmsg& message);
  void Handle(const _XEvent& event);

 private:
  // The keys in `keymap` down, and reported held since the focus came.
  void FocusGained(std::span<const char, 32> keymap);
  int VirtualKeyOf(unsigned keycode) const;

  BackendEvents& events_;
  KeysymOf keysymOf_;
  std::bitset<256> down_;      // by key code, to tell auto-repeats
  bool focusComing_ = false;   // a FocusIn whose KeymapNotify is due
};

}  // namespace platform
