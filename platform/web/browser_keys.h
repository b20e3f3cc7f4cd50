// Key events as the page reports them, and what each does to the key state.
//
// The page queues keydown, keyup and blur events as they happen; the
// program takes them in order whenever it asks about keys or waits. Kept
// apart from the browser calls so the rules are tested on any machine.
#pragma once

#include "keyboard.h"

namespace platform::web {

enum class KeyEventKind : int {
  kPress = 1,      // keydown, not the keyboard's auto-repeat
  kRepeat = 2,     // keydown from auto-repeat
  kRelease = 3,    // keyup
  kFocusLost = 4,  // the page lost the focus (no key)
};

// An event as the page packs it into one integer: kind << 16 | key code.
constexpr int PackKeyEvent(KeyEventKind kind, int browserKeyCode) {
  return static_cast<int>(kind) << 16 | (browserKeyCode & 0xFFFF);
}

// The virtual-key code for a browser key code (KeyboardEvent.keyCode, which
// uses the same numbers), or -1 for keys the programs cannot name: the
// same set the desktop offers (letters, digits, F1..F12, Backspace, Tab,
// Enter, Shift, Ctrl, Alt, Escape, space and the arrows).
int VirtualKeyForBrowserCode(int code);

// Applies one packed event. An auto-repeat of a key not known to be down
// means it was already held when the page got the focus (or the program
// started): like the desktop, it then counts neither as down nor as hit
// until it has been released.
void ApplyKeyEvent(KeyState& keys, int packed);

}  // namespace platform::web
