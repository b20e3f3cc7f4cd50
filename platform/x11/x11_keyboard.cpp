#include "x11/x11_keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <utility>
#include <vector>

#include "linux_common/keysyms.h"

namespace platform {

namespace {

// Whether a focus change is the window's own: not that of a keyboard grab
// (the keys go to the grabber meanwhile, and come back with the same keys
// down), nor one between the window and its children or of the pointer.
bool WindowsOwnFocusChange(const XFocusChangeEvent& event) {
  return (event.mode == NotifyNormal || event.mode == NotifyWhileGrabbed) && event.detail != NotifyInferior &&
         event.detail != NotifyPointer;
}

bool KeyDownIn(std::span<const char, 32> keymap, unsigned keycode) {
  return (static_cast<unsigned char>(keymap[keycode / 8]) & (1u << (keycode % 8))) != 0;
}

// Key codes 0-7 are never keys.
constexpr unsigned kFirstKeycode = 8;

}  // namespace

std::unique_ptr<X11Keyboard> X11Keyboard::Open(Display* display, BackendEvents& events) {
  auto keyboard = std::make_unique<X11Keyboard>(events, [display](unsigned keycode) {
    return XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), 0, 0);
  });
  Bool detectable = False;
  keyboard->detectsRepeats_ = XkbSetDetectableAutoRepeat(display, True, &detectable) && detectable;
  char keymap[32];
  XQueryKeymap(display, keymap);
  keyboard->Opened(keymap);
  return keyboard;
}

X11Keyboard::X11Keyboard(BackendEvents& events, KeysymOf keysymOf)
    : events_(events), keysymOf_(std::move(keysymOf)) {}

void X11Keyboard::Opened(std::span<const char, 32> keymap) { FocusGained(keymap); }

void X11Keyboard::Handle(const XEvent& event) {
  switch (event.type) {
    case KeyPress: {
      const unsigned keycode = event.xkey.keycode;
      if (keycode >= down_.size()) return;
      const bool repeat = down_[keycode];
      down_[keycode] = true;
      events_.KeyPressed(VirtualKeyOf(keycode), repeat);
      break;
    }
    case KeyRelease: {
      const unsigned keycode = event.xkey.keycode;
      if (keycode >= down_.size()) return;
      down_[keycode] = false;
      events_.KeyReleased(VirtualKeyOf(keycode));
      break;
    }
    case FocusIn:
      if (WindowsOwnFocusChange(event.xfocus)) focusComing_ = true;
      break;
    case FocusOut:
      if (!WindowsOwnFocusChange(event.xfocus)) break;
      focusComing_ = false;
      down_.reset();
      events_.FocusLost();
      break;
    case KeymapNotify:
      // The server sends one after every FocusIn, and after the pointer
      // enters too: only the first says which keys the focus came with.
      if (!focusComing_) break;
      focusComing_ = false;
      FocusGained(event.xkeymap.key_vector);
      break;
    default:
      break;
  }
}

void X11Keyboard::FocusGained(std::span<const char, 32> keymap) {
  std::vector<int> held;
  down_.reset();
  for (unsigned keycode = kFirstKeycode; keycode < down_.size(); ++keycode) {
    if (!KeyDownIn(keymap, keycode)) continue;
    down_[keycode] = true;
    held.push_back(VirtualKeyOf(keycode));
  }
  events_.FocusGained(held);
}

int X11Keyboard::VirtualKeyOf(unsigned keycode) const {
  return VirtualKeyForKeysym(static_cast<uint32_t>(keysymOf_(keycode)));
}

}  // namespace platform
