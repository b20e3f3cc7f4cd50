// The keyboard of an X11 window in the core's terms, read from the X
// server's events in the order the server sent them.
//
// The focus comes with a FocusIn event, and the keys down at that moment
// with the KeymapNotify the server sends right after it: a key held since
// before the focus came is held, not pressed, and its release is known.
// The focus changes of a keyboard grab (a window manager's shortcut) and
// those between a window and its children or of the pointer are not the
// window's. The keyboard's auto-repeat is told apart by the server's
// detectable auto-repeat: a repeat is a second press with no release
// between (X11Keyboard::Open has the server send it so; where it cannot,
// the backend drops the release that comes with each repeat's press).
#pragma once

#include <bitset>
#include <functional>
#include <memory>
#include <span>

#include "core/backend.h"

struct _XDisplay;
union _XEvent;

namespace platform {

class X11Keyboard {
 public:
  // The keysym of level 0 (lower-case letters) of an X key code.
  using KeysymOf = std::function<unsigned long(unsigned keycode)>;

  // The keyboard of `display`, the keys down now reported as held when it
  // opened.
  static std::unique_ptr<X11Keyboard> Open(_XDisplay* display, BackendEvents& events);

  X11Keyboard(BackendEvents& events, KeysymOf keysymOf);

  // The keys down at the moment graphics opened, as XQueryKeymap gives them
  // (a bit a key code).
  void Opened(std::span<const char, 32> keymap);
  // An event from the server; those that are not the keyboard's are ignored.
  void Handle(const _XEvent& event);
  // Whether the server tells auto-repeats apart itself.
  bool DetectsRepeats() const { return detectsRepeats_; }

 private:
  // The keys in `keymap` down, and reported held since the focus came.
  void FocusGained(std::span<const char, 32> keymap);
  int VirtualKeyOf(unsigned keycode) const;

  BackendEvents& events_;
  KeysymOf keysymOf_;
  std::bitset<256> down_;      // by key code, to tell auto-repeats
  bool focusComing_ = false;   // a FocusIn whose KeymapNotify is due
  bool detectsRepeats_ = true;
};

}  // namespace platform
